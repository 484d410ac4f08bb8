#include "pab/PabLambdaIn.h"

#include "board/Update.h"
#include "businesslogic/vtx/hw/Names.h"

namespace businesslogic::vtx::hw {

namespace {

// Channels of the record (NamePabGpioIn).
constexpr unsigned int kPowerGood = 0;
constexpr unsigned int kAcOk = 1;

} // namespace

PabLambdaIn::PabLambdaIn(const std::string& dotted, IServiceLogger& serviceLogger)
    : Input("pab" + dotted, serviceLogger)
{
}

void PabLambdaIn::pvGpio(const kxsharedmemory::gpiopv::Pab& record)
{
    tarvel::vop::vtx::structs::PabGpio content = getValue(m_gpio);
    // Both channels are looked at, so each one that is not OK is reported.
    const bool acOk = updateGpio(content.acOk, record, kAcOk, NamePabGpioIn);
    const bool powerGood = updateGpio(content.powerGood, record, kPowerGood, NamePabGpioIn);
    assignToVal(m_gpio, content, acOk && powerGood);
}

} // namespace businesslogic::vtx::hw
