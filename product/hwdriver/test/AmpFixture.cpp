/*
 * Runs amplifier tests against a simulated engine that holds one CDE and one FG main amplifier.
 * SetUp puts the boards and their models into the engine options and starts the rig; EEPROM images
 * must be set before that. A test then connects its routes, sets process values and emits them,
 * and the interpreter's signals carry the records to the routed inputs or callbacks. Emitting and
 * advancing the clock both end with a sync, so results can be checked straight afterwards. Body
 * builds the expected bytes of a command for comparison with the logged ones.
 */
#include "AmpFixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "LinkFixture.h"

namespace businesslogic::vtx::hw::test {

void AmpFixture::SetUp()
{
    openRateLimits();
    kxmbsim::EngineOptions options;
    options.scenario.boards.push_back({slotOf(kCdeAddress), kxmbsim::models::kMainAmpCdeType, m_cdeImage});
    options.scenario.boards.push_back({slotOf(kFgAddress), kxmbsim::models::kMainAmpFgType, m_fgImage});
    auto models = std::make_shared<kxmbsim::BoardModelRegistry>();
    // The registry must know the main amplifier models before the rig starts, since the options
    // are handed over there.
    kxmbsim::models::addMainAmpModels(*models);
    options.models = models;
    startRig(std::move(options), std::chrono::milliseconds(2000));
}

// Reports of all boards arrive on one signal, so they are filtered here by bus and module. The
// connection owns copies of the address and the callback, but whatever the callback refers to must
// outlive the route.
void AmpFixture::routeReports(const BusModule& address,
                              std::function<void(const kxsharedmemory::statuspv::TransistorStates&)> take)
{
    m_routes.addConnection(m_interpreter.transistorStates.connect(
        [address, take = std::move(take)](const kxsharedmemory::statuspv::TransistorStates& report) {
            if (report.header.port == address.bus && report.header.addr == address.module) {
                take(report);
            }
        }));
}

void AmpFixture::route(const BusModule& address, IMainAmpCdeIn& in)
{
    routeInput(m_routes, m_interpreter.adcMainAmpCde, m_interpreter.gpioMainAmpCde, address, in);
}

void AmpFixture::route(const BusModule& address, IMainAmpFgIn& in)
{
    routeInput(m_routes, m_interpreter.adcMainAmpFg, m_interpreter.gpioMainAmpFg, address, in);
}

std::vector<kxmbsim::LoggedCommand> AmpFixture::hwAccesses()
{
    return loggedCommands(*m_engine, 4);
}

void AmpFixture::setAdc(const BusModule& address, unsigned channel, double value, bool valid)
{
    m_engine->setProcessValue(slotOf(address), kxmbsim::models::kMainAmpAdcTable, channel, {value, 0, valid});
    emit(address);
}

void AmpFixture::setGpio(const BusModule& address, unsigned channel, bool on, bool valid)
{
    m_engine->setProcessValue(slotOf(address), kxmbsim::models::kMainAmpGpioTable, channel,
                              {on ? 1.0 : 0.0, 0, valid});
    emit(address);
}

void AmpFixture::emit(const BusModule& address)
{
    m_engine->emitProcessValues(slotOf(address));
    // A failed ASSERT leaves only this function; the calling test goes on with the failure
    // recorded.
    ASSERT_TRUE(m_engine->sync());
}

void AmpFixture::advanceEngine(std::chrono::milliseconds step)
{
    m_engineClock->advance(step);
    ASSERT_TRUE(m_engine->sync());
}

std::vector<std::uint8_t> boardImage(const std::string& name)
{
    // An unset or empty variable falls back to the current directory.
    const char* base = std::getenv("KX_BINARY_DIR");
    const std::string path =
        std::string(base != nullptr && *base != '\0' ? base : ".") + "/tools/mbsim/scenarios/images/" + name + ".bin";
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as empty. The failure is recorded, and the empty image is
    // still returned.
    EXPECT_FALSE(bytes.empty()) << "not built: " << path;
    return bytes;
}

// Two bytes per channel, a set marker and the level: channel 3 uses bytes 6 and 7. Channels not
// named stay 0.
Body& Body::gpio(unsigned channel, bool on)
{
    m_bytes.at(2 * channel) = 1;
    m_bytes.at(2 * channel + 1) = on ? 1 : 0;
    return *this;
}

// The offset counts from the start of the command, so the 37 header bytes come off; entries are 10
// bytes long. Channel 1 at offset 45 starts at 45 - 37 + 10 = 18.
Body& Body::dac(std::size_t dacOffset, unsigned channel, std::uint32_t code, std::uint32_t value, std::uint8_t add0,
                std::uint8_t add1)
{
    const std::size_t at = dacOffset - 37 + 10 * channel;
    _put32(at, code);
    _put32(at + 4, value);
    m_bytes.at(at + 8) = add0;
    m_bytes.at(at + 9) = add1;
    return *this;
}

// Laid out like a DAC entry with the code fixed to 1; the last two bytes are left alone. Channel 2
// starts at 108 + 20 = 128.
Body& Body::poti(unsigned channel, std::uint32_t value)
{
    const std::size_t at = 145 - 37 + 10 * channel;
    _put32(at, 1);
    _put32(at + 4, value);
    return *this;
}

// Lowest byte first: 0x1234 becomes 34 12 00 00. A position past the body throws through at().
void Body::_put32(std::size_t at, std::uint32_t value)
{
    for (unsigned i = 0; i < 4; ++i) {
        m_bytes.at(at + i) = static_cast<std::uint8_t>((value >> (8 * i)) & 0xff);
    }
}

} // namespace businesslogic::vtx::hw::test
