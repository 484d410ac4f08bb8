#include "kit/TestUnitHw.h"

#include "HandedIn.h"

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
    return handedIn<T>(nullptr, what);
}

} // namespace

bool TestUnitHw::init(bool /*enableWatchdog*/)
{
    ++m_initCalls;
    return true;
}

IPds& TestUnitHw::pds()
{
    return missing<IPds>("IPds");
}

IPabs& TestUnitHw::pabs()
{
    return missing<IPabs>("IPabs");
}

IAcbIn& TestUnitHw::acbIn()
{
    return handedIn(m_acbIn, "IAcbIn");
}

IAcbOut& TestUnitHw::acbOut()
{
    return handedIn(m_acbOut, "IAcbOut");
}

IAcb& TestUnitHw::acb()
{
    return missing<IAcb>("IAcb");
}

IAmps const& TestUnitHw::amps() const
{
    return missing<IAmps const>("IAmps");
}

IAmps& TestUnitHw::amps()
{
    return missing<IAmps>("IAmps");
}

SwitchPorts& TestUnitHw::switchPorts()
{
    return missing<SwitchPorts>("SwitchPorts");
}

HwOld& TestUnitHw::hwOld()
{
    return missing<HwOld>("HwOld");
}

hw::IHardware& TestUnitHw::hwDriver()
{
    return handedIn(m_hwDriver, "hw::IHardware");
}

} // namespace businesslogic::vtx::test
