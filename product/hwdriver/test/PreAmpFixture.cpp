/*
 * Runs the simulated preamplifier boards for the tests and checks the commands they receive.
 * Readings go into the engine, are emitted as records and reach the routed input part through the
 * interpreter; the helpers wait on sync so that a test can read the result at once. Commands take
 * the other way, from the link into the engine's log, where they are compared byte by byte with a
 * body the test has built. The rig must be started before any other helper is used.
 */
#include "PreAmpFixture.h"

#include <map>

#include "LinkFixture.h"

namespace businesslogic::vtx::hw::test {

void PreAmpFixture::start(const std::vector<ExtraBoard>& boards, bool only)
{
    openRateLimits();
    auto models = std::make_shared<kxmbsim::BoardModelRegistry>();
    kxmbsim::models::addPreAmpModels(*models);
    kxmbsim::models::addMainAmpModels(*models);
    kxmbsim::EngineOptions options;
    // Keyed by address, so a board from the caller replaces the standard one there, and of two
    // with the same address the last wins.
    std::map<BusModule, ExtraBoard> all;
    if (!only) {
        all[kPreCde] = {kPreCde, kxmbsim::models::kPreAmpCdeType, std::nullopt};
        all[kPreFg] = {kPreFg, kxmbsim::models::kPreAmpFgType, std::nullopt};
        all[kPreF] = {kPreF, kxmbsim::models::kPreAmpFType, std::nullopt};
    }
    for (const auto& board : boards) {
        all[board.address] = board;
    }
    for (const auto& [address, board] : all) {
        options.scenario.boards.push_back({preSlot(address), board.type, board.eeprom});
    }
    options.models = models;
    startRig(std::move(options), std::chrono::milliseconds(2000));
}

void PreAmpFixture::route(const BusModule& address, IPreAmpCdeIn& in)
{
    routeInput(m_routes, m_interpreter.adcPreAmpCde, m_interpreter.gpioPreAmpCde, address, in);
}

void PreAmpFixture::route(const BusModule& address, IPreAmpFgIn& in)
{
    routeInput(m_routes, m_interpreter.adcPreAmpFg, m_interpreter.gpioPreAmpFg, address, in);
}

std::vector<kxmbsim::LoggedCommand> PreAmpFixture::hwAccesses()
{
    return loggedCommands(*m_engine, 4);
}

void PreAmpFixture::clearServed()
{
    // Waits for commands still under way, which would otherwise enter the log after it was
    // cleared.
    ASSERT_TRUE(m_engine->sync());
    m_engine->clearCommandLog();
}

void PreAmpFixture::setAdc(const BusModule& address, unsigned channel, double value, bool valid)
{
    // An invalid value is emitted like a valid one; only its flag tells the receiver.
    m_engine->setProcessValue(preSlot(address), kxmbsim::models::kPreAmpAdcTable, channel, {value, 0, valid});
    emit(address);
}

void PreAmpFixture::setGpio(const BusModule& address, unsigned channel, bool on, bool valid)
{
    m_engine->setProcessValue(preSlot(address), kxmbsim::models::kPreAmpGpioTable, channel,
                              {on ? 1.0 : 0.0, 0, valid});
    emit(address);
}

void PreAmpFixture::emit(const BusModule& address)
{
    m_engine->emitProcessValues(preSlot(address));
    ASSERT_TRUE(m_engine->sync());
}

PreAmpBody& PreAmpBody::gpio(unsigned channel, bool on)
{
    // Each channel has two bytes, the write code and the level. Channel 3 uses bytes 6 and 7, and
    // switching it off still sets byte 6, which tells "write low" from "leave alone".
    m_bytes.at(2 * channel) = 1;
    m_bytes.at(2 * channel + 1) = on ? 1 : 0;
    return *this;
}

PreAmpBody& PreAmpBody::dac(unsigned channel, std::uint32_t value)
{
    _entry(m_layout.dacOffset + 10 * channel, value);
    return *this;
}

PreAmpBody& PreAmpBody::poti(unsigned channel, std::uint32_t value)
{
    _entry(m_layout.potiOffset + 10 * channel, value);
    return *this;
}

PreAmpBody& PreAmpBody::rfAtt(std::uint32_t value)
{
    // Only the CDE layout has this entry. The FG offset is 0, which wraps around when the header
    // size is subtracted, so at() throws.
    _entry(m_layout.rfAttOffset, value);
    return *this;
}

void PreAmpBody::_entry(std::size_t offset, std::uint32_t value)
{
    // Offsets count from the start of the command, while the bytes held here begin after the
    // 37-byte header. DAC 1 of the FG module is at 59 + 10 = 69, so its entry starts at byte 32,
    // and the value 2237 is stored as BD 08 00 00 from byte 36.
    const std::size_t at = offset - 37;
    m_bytes.at(at) = 1; // write code 1, little-endian
    for (unsigned i = 0; i < 4; ++i) {
        m_bytes.at(at + 4 + i) = static_cast<std::uint8_t>((value >> (8 * i)) & 0xff);
    }
}

void expectPreAmpCommand(const kxmbsim::LoggedCommand& command, unsigned type, const BusModule& address,
                         const PreAmpBody& body)
{
    ASSERT_TRUE(command.header.has_value());
    EXPECT_EQ(command.header->hwMajor, 3u);
    EXPECT_EQ(command.header->hwMinor, type);
    EXPECT_EQ(command.header->flags, 1u);
    // The header's length counts the body only, without the header itself.
    EXPECT_EQ(command.header->length, body.bytes().size());
    const auto destinations = command.header->destinations();
    ASSERT_EQ(destinations.size(), 1u);
    EXPECT_EQ(destinations[0].bus, address.bus);
    EXPECT_EQ(destinations[0].module, address.module);
    // The sizes must match before the loop, which indexes both bodies with the same counter.
    ASSERT_EQ(command.body.size(), body.bytes().size());
    for (std::size_t i = 0; i < body.bytes().size(); ++i) {
        if (command.body[i] != body.bytes()[i]) {
            ADD_FAILURE() << "command byte " << i + 37 << " is " << unsigned{command.body[i]} << ", expected "
                          << unsigned{body.bytes()[i]};
        }
    }
}

} // namespace businesslogic::vtx::hw::test
