#pragma once

#include <list>
#include <memory>
#include <variant>
#include <vector>

#include "businesslogic/vtx/hw/amps/IAmps.h"
#include "tarvel/system/ConnectionGuard.h"

namespace businesslogic::vtx::hw {

/// Gives a preamplifier its RF-input calibration point and every later
/// change of it, the connection kept in `guard`. Nothing for an FG
/// preamplifier; an error and nothing for a CDE preamplifier whose
/// typeplate was not read.
class PreAmpInit
{
public:
    explicit PreAmpInit(tarvel::system::ConnectionGuard& guard) : m_guard(guard) {}

    void operator()(IPreAmpCde& board) const;
    void operator()(IPreAmpFg& board) const;

private:
    tarvel::system::ConnectionGuard& m_guard;
};

/// The amplifier collection (see IAmps and IAmpsInternal).
class Amps : public IAmpsInternal
{
public:
    Amps();
    /// Ends the calibration connections first, then releases the boards.
    ~Amps() override;
    Amps(const Amps&) = delete;
    Amps& operator=(const Amps&) = delete;

    bool createInstances(const PresentAmps& present, const IAmpFactory& factory) override;
    const PresentAmps& present() const override { return m_present; }
    void init() override;
    PreAmpPtr preAmp(const BusModule& address) const override;
    MainAmpPtr mainAmp(const BusModule& address) const override;
    std::vector<MainAmpRef>& mainAmps() override { return m_mainView; }
    std::vector<PreAmpRef>& preAmps() override { return m_preView; }

    void pvMainAdcCde(const kxsharedmemory::adcpv::MainAmpCde& record) override;
    void pvPreAdcCde(const kxsharedmemory::adcpv::PreAmpCde& record) override;
    void pvMainGpioCde(const kxsharedmemory::gpiopv::MainAmpCde& record) override;
    void pvPreGpioCde(const kxsharedmemory::gpiopv::PreAmpCde& record) override;
    void pvMainTranStates(const kxsharedmemory::statuspv::TransistorStates& report) override;
    void pvMainAdcFg(const kxsharedmemory::adcpv::MainAmpFg& record) override;
    void pvPreAdcFg(const kxsharedmemory::adcpv::PreAmpFg& record) override;
    void pvMainGpioFg(const kxsharedmemory::gpiopv::MainAmpFg& record) override;
    void pvPreGpioFg(const kxsharedmemory::gpiopv::PreAmpFg& record) override;

private:
    using MainAmpOwner = std::variant<std::unique_ptr<IMainAmpCde>, std::unique_ptr<IMainAmpFg>>;
    using PreAmpOwner = std::variant<std::unique_ptr<IPreAmpCde>, std::unique_ptr<IPreAmpFg>>;

    bool createAmpInstance(const BusModule& address, const IAmpFactory& factory,
                           tarvel::vop::vtx::enums::AmpType type);
    template <typename Board>
    void insert(std::unique_ptr<Board> board);
    void initPreAmps();

    // Members in the order of construction; destroyed in reverse, so the
    // calibration connections end before any board goes.
    bool m_initialized = false;
    PresentAmps m_present{};
    std::list<MainAmpOwner> m_mainAmps;
    std::vector<MainAmpRef> m_mainView;
    std::list<PreAmpOwner> m_preAmps;
    std::vector<PreAmpRef> m_preView;
    tarvel::system::ConnectionGuard m_calibration;
};

} // namespace businesslogic::vtx::hw
