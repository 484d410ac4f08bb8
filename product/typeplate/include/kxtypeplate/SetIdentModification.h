#pragma once

#include <TarvelVop/converter/common/typeplate/ServiceCode.h>

#include <functional>
#include <string>

namespace kxtypeplate {

/// The setters of an identity. The text setters change the identity in
/// memory and answer whether the text was taken; `store` writes it to the
/// EEPROM and republishes it. Empty functions until the owner fills them.
struct SetIdent
{
    using TextSetter = std::function<bool(const std::string&)>;

    TextSetter setPartNumber;
    TextSetter setVariant;
    TextSetter setHwCode;
    TextSetter setProductIndex;
    TextSetter setSerialNumber;
    TextSetter setProductDate;
    TextSetter setReadCode;
    TextSetter setTestInstruction;
    TextSetter setName;
    std::function<bool()> store;
};

/// The setter of the service-code list: replaces one entry (index from 0)
/// and stores the list.
struct SetModification
{
    std::function<bool(unsigned int index, tarvel::vop::common::typeplate::ServiceCode code)> setServiceCode;
};

struct SetIdentModification
{
    SetIdent setIdent;
    SetModification setModification;
};

} // namespace kxtypeplate
