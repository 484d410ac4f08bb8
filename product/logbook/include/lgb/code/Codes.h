#pragma once

// One class per code of CodeList.h, named by its type letter and number
// (E12, W12, I20) or its service name (IService, WService, EService).
// Header-only: each library that writes entries compiles the classes it
// uses.

#include "lgb/code/Code.h"
#include "lgb/code/CodeList.h"

namespace lgb::code {

namespace family {
// The base of each type letter; reached by token pasting, so that a letter
// is never seen by the preprocessor on its own.
using FamilyE = ErrCode;
using FamilyW = WarnCode;
using FamilyI = InfoCode;
} // namespace family

#define LGB_DEFINE_NUMBERED_CODE(letter, number) \
    class letter##number : public CodeDef<number##u, family::Family##letter> \
    {                                                                        \
    };
#define LGB_DEFINE_SERVICE_CODE(name, entryType) \
    class name : public CodeDef<LogbookEntryType::entryType, ServiceCode> \
    {                                                                     \
    };

LGB_CODE_LIST(LGB_DEFINE_NUMBERED_CODE, LGB_DEFINE_SERVICE_CODE)

#undef LGB_DEFINE_NUMBERED_CODE
#undef LGB_DEFINE_SERVICE_CODE

} // namespace lgb::code
