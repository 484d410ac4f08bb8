/*
 * Gives tests access to hardware parts that are handed in from outside and held as plain pointers,
 * passing them through handedIn() with the label "TestUnitHw". The board inputs and outputs can
 * come from their own pointers or from a complete board.
 */
#include "kit/TestUnitHw.h"

#include "HandedIn.h"
#include "unit/hw/acb/IAcb.h"

namespace businesslogic::vtx::test {

namespace {

template <typename T>
T& handedIn(T* object, char const* what)
{
    return detail::handedIn(object, "TestUnitHw", what);
}

template <typename T>
T& missing(char const* what)
{
    // Always takes the null case of handedIn(), for parts that have no pointer behind them.
    return handedIn<T>(nullptr, what);
}

} // namespace

bool TestUnitHw::init(bool /*enableWatchdog*/)
{
    // Counts the calls so a test can check them; the watchdog argument has no effect and the
    // answer is true.
    ++m_initCalls;
    return true;
}

IPds& TestUnitHw::pds()
{
    return handedIn(m_pds, "IPds");
}

IPabs& TestUnitHw::pabs()
{
    return missing<IPabs>("IPabs");
}

IAcbIn& TestUnitHw::acbIn()
{
    // A directly set input wins over the board's. Only if both pointers are null does handedIn()
    // get a null pointer.
    if (m_acbIn == nullptr && m_acb != nullptr) {
        return m_acb->in();
    }
    return handedIn(m_acbIn, "IAcbIn");
}

IAcbOut& TestUnitHw::acbOut()
{
    if (m_acbOut == nullptr && m_acb != nullptr) {
        return m_acb->out();
    }
    return handedIn(m_acbOut, "IAcbOut");
}

IAcb& TestUnitHw::acb()
{
    return handedIn(m_acb, "IAcb");
}

IAmps const& TestUnitHw::amps() const
{
    return handedIn<IAmps const>(m_amps, "IAmps");
}

IAmps& TestUnitHw::amps()
{
    return handedIn(m_amps, "IAmps");
}

SwitchPorts& TestUnitHw::switchPorts()
{
    return missing<SwitchPorts>("SwitchPorts");
}

HwOld& TestUnitHw::hwOld()
{
    return handedIn(m_hwOld, "HwOld");
}

hw::IHardware& TestUnitHw::hwDriver()
{
    return handedIn(m_hwDriver, "hw::IHardware");
}

} // namespace businesslogic::vtx::test
