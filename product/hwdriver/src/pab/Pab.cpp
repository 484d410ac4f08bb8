#include "businesslogic/vtx/hw/pab/Pab.h"

#include "HwLog.h"
#include "kxsharedmemory/HwAccess.h"

namespace businesslogic::vtx::hw {

using tarvel::vop::vtx::enums::PabType;

namespace {

// The hardware code has the number of the type; the highest code known.
constexpr unsigned int kHighestCode = eHWTYPE_PAB_RSP2000_5HU;

} // namespace

PabType Pab::convertType(unsigned int hwCode)
{
    return hwCode <= kHighestCode ? static_cast<PabType>(hwCode) : PabType::undefined;
}

unsigned int Pab::convertType(PabType type)
{
    const auto code = static_cast<unsigned int>(type);
    if (code > kHighestCode) {
        KX_HW_LOG(error, "convertType got unknown pab type from Zol: ");
        return 0;
    }
    return code;
}

} // namespace businesslogic::vtx::hw
