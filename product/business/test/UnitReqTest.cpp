#include "unit/UnitReq.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "UnitBusModule.h"
#include "kit/LogLines.h"
#include "kit/TestDevice.h"
#include "tarvel/system/Exception.h"
#include "unit/IUnitBiasCurrentCal.h"
#include "unit/UnitFactory.h"
#include "unit/hw/AmpsOld.h"
#include "unit/hw/IAmpBase.h"

namespace businesslogic::vtx::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::enums::PdType;
using tarvel::vop::vtx::enums::TypeUnit;

// Unit 0 of the three-unit device: units 0 and 1 carry four main
// amplifiers each and no detector, unit 2 the detector and the active
// preamplifier.
constexpr TypeUnit ThreeUnitCde = TypeUnit::VTA930CDE400;

TEST(UnitReq, UnitsWithoutDetectorsHaveAnEmptyCollectionAndNoStandIns)
{
    for (unsigned const unit : {0u, 1u}) {
        SCOPED_TRACE(unit);
        UnitReq req(unit, 0, ThreeUnitCde);
        EXPECT_THAT(req.pds().get(), IsEmpty());
        EXPECT_THAT(req.pdsHw(), IsEmpty());
    }
}

TEST(UnitReq, TheDetectorSlotListedWithTwoAcceptedTypesGetsOneRepresentativeOfTheFirst)
{
    // Created before the representative, because the lines checked below are written by its
    // constructor.
    LogLines logs;
    UnitReq req(2, 0, ThreeUnitCde);

    ASSERT_EQ(req.pds().get().size(), 1u);
    IPd* pd = req.pds().get(hw::BusModule{0, 0});
    ASSERT_NE(pd, nullptr);
    auto const views = req.pdsHw();
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0]->addr(), (hw::BusModule{0, 0}));
    EXPECT_EQ(views[0]->type(), PdType::cdeInternal);
    EXPECT_EQ(logs.count("add pd.0.0"), 1u);
    // Such a line would mean that the second type had been offered to the occupied slot instead of
    // being skipped beforehand.
    for (auto const& line : logs.texts("error")) {
        EXPECT_THAT(line, ::testing::Not(HasSubstr(" already contained")));
    }
    EXPECT_THAT(logs.texts("debug"),
                ::testing::Contains("src/unit/UnitReq:UnitReq unit.2 pd.0.0 'cdeCombiner' skipped, 'cdeInternal' created"));

    // The module shows what the adapter feeds into its stand-in.
    tarvel::vop::vtx::structs::PdProbes probes;
    // Written through the hardware view and read back through pd, which shows that both lead to
    // the same detector.
    probes.vl.val = 812.5;
    views[0]->updateProbes(probes);
    ASSERT_TRUE(pd->probes().value().has_value());
    EXPECT_EQ(pd->probes().value()->vl.val, 812.5);
}

TEST(UnitReq, OnlyTheUnitThatCarriesTheActivePreAmpHasItsRepresentative)
{
    for (unsigned const unit : {0u, 1u, 2u}) {
        SCOPED_TRACE(unit);
        UnitReq req(unit, 0, ThreeUnitCde);
        auto const pres = req.GetHw().GetAmps().GetPrePreOrPreReq();
        if (unit != 2) {
            EXPECT_THAT(pres, IsEmpty());
            // Units 0 and 1 do carry main amplifiers, but a representative does not show them; the
            // active preamplifier is the one amplifier it stands for.
            EXPECT_THAT(req.GetHw().GetAmps().GetBase(), IsEmpty());
            continue;
        }
        ASSERT_EQ(pres.size(), 1u);
        // Taking the first element is valid because the assertion above has made sure that there
        // is one.
        auto const& [slot, amp] = *pres.begin();
        EXPECT_EQ(slot, (hw::BusModule{0, 1}));
        // The index is the slot {0, 1} with the unit number in front, hence {2, 0, 1}.
        EXPECT_EQ(amp->Index(), (UnitBusModule{2, 0, 1}));
        EXPECT_EQ(amp->Type(), AmpType::preAmpCDE);
        // A representative only: no module of the own hardware.
        EXPECT_THAT(req.GetHw().GetAmps().Get(), IsEmpty());
    }
}

TEST(UnitReq, ADeviceWithoutTheUnitIsRefused)
{
    struct Row
    {
        unsigned unit;
        TypeUnit type;
        // The whole text is compared, so it has to carry both the unit number and the type by
        // name.
        char const* message;
    };
    for (auto const& row : {
             // A single-unit device has no unit 1.
             Row{1, TypeUnit::VTA930CDE100, "UnitReq unit.1: no such unit in a device of type 'VTA930CDE100'"},
             Row{3, ThreeUnitCde, "UnitReq unit.3: no such unit in a device of type 'VTA930CDE400'"},
             // The type of an extension unit makes no device.
             Row{0, TypeUnit::VTA930CDE400E1, "UnitReq unit.0: no such unit in a device of type 'VTA930CDE400E1'"},
         }) {
        SCOPED_TRACE(row.message);
        try {
            // The constructor itself refuses, so no representative with made-up contents can
            // exist. An exception of another type would escape the catch and fail the test.
            UnitReq req(row.unit, 0, row.type);
            ADD_FAILURE() << "no exception";
        } catch (std::out_of_range const& e) {
            EXPECT_STREQ(e.what(), row.message);
        }
    }
}

TEST(UnitReq, ItsPartsCarryTheUnitsIndexAndTheTypeStartsUndefined)
{
    // Unit 2 and device 5 are different numbers on purpose: the configuration entry below then
    // shows which one went into which field.
    UnitReq req(2, 5, ThreeUnitCde);
    EXPECT_EQ(req.IdStr(), "unit.2");
    // The constructor's type is that of the device. The unit's own type is a separate value and
    // stays undefined until setType is called.
    EXPECT_EQ(req.GetType(), TypeUnit::undefined);
    EXPECT_EQ(req.RfOperateOld().Name(), "unitRfOperate.2");
    // Both accessors must give the same object; otherwise what is connected through one would have
    // no effect on calls through the other. The same holds for the two pairs below.
    EXPECT_EQ(&req.RfOperateOld(), &req.rfOperateReq());
    EXPECT_EQ(req.BiasCurrCal().name(), "unitBiasCurrCal unit.2");
    EXPECT_EQ(&req.BiasCurrCal(), &req.biasCurrCalReq());
    EXPECT_EQ(&req.SwPrtCfg(), &req.swPrtCfgReq());
    // Unbound, the switch-port configuration answers one entry for this
    // unit and device.
    auto const entries = req.SwPrtCfg().GetAll();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].unitNo, 2u);
    EXPECT_EQ(entries[0].deviceNo, 5u);
    // The error text tells this placeholder entry from a configuration that a unit really
    // delivered.
    EXPECT_FALSE(entries[0].errorMessage.empty());
}

TEST(UnitReq, SetTypeLogsAChangeOnlyAndKeepsTheDetectors)
{
    UnitReq req(2, 0, ThreeUnitCde);
    {
        LogLines logs;
        // The type is already undefined after construction, so this is no change and must not
        // write a line.
        req.setType(TypeUnit::undefined);
        EXPECT_THAT(logs.texts(), IsEmpty());
    }
    {
        LogLines logs;
        req.setType(TypeUnit::VTA930CDE400E2);
        EXPECT_EQ(req.GetType(), TypeUnit::VTA930CDE400E2);
        EXPECT_THAT(logs.texts("info"), ElementsAre("setType Unit2: from 'undefined' to 'VTA930CDE400E2'"));
    }
    {
        LogLines logs;
        req.setType(TypeUnit::VTA930CDE400E2);
        EXPECT_THAT(logs.texts(), IsEmpty());
    }
    req.setType(TypeUnit::VTA930FG50);
    EXPECT_EQ(req.pdsHw().size(), 1u);
    EXPECT_EQ(req.pdsHw()[0]->type(), PdType::cdeInternal);
}

TEST(UnitReq, RfOperateThrowsOnEveryCall)
{
    UnitReq req(1, 0, ThreeUnitCde);
    // The second round shows that the first exception leaves nothing behind that would let a later
    // call through.
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        try {
            req.rfOperate();
            ADD_FAILURE() << "no exception";
        } catch (std::logic_error const& e) {
            EXPECT_STREQ(e.what(), "not implemented atm");
        }
    }
}

// The remote operations of the representative, each called with fixed
// arguments, with the line it writes while its function is not set and a
// binding that records what reaches the remote unit.
struct RemoteOperation
{
    char const* name;
    // Answers are carried as double so that probes and potentiometers fit one table: a bool
    // becomes 1.0 or 0.0.
    std::function<double(UnitReq&)> call;
    std::string unboundLine;
    // The installed function keeps a reference to the vector, so the operation must not be called
    // any more once that vector is gone.
    std::function<void(UnitReq&, std::vector<std::string>&, double answer)> bind;
};

// Gives bus, module and value in one string: {0, 1} with 300 becomes "0.1 300".
std::string seen(hw::BusModule const& address, unsigned value)
{
    return std::to_string(address.bus) + "." + std::to_string(address.module) + " " + std::to_string(value);
}

// Builds the table entry of a probe read from its getter and setter. The read takes no value, so
// the recording passes 0 and the fixed address {1, 0} appears as "1.0 0".
RemoteOperation probe(char const* name, double (UnitReq::*get)(hw::BusModule const&),
                      void (UnitReq::*set)(IUnitReq::ProbeFunction))
{
    return {name, [get](UnitReq& r) { return (r.*get)(hw::BusModule{1, 0}); },
            std::string("unit.1 ") + name + " FAILED - '" + name + "Func_' not initialized",
            [set](UnitReq& r, std::vector<std::string>& calls, double answer) {
                (r.*set)([&calls, answer](hw::BusModule const& address) {
                    calls.push_back(seen(address, 0));
                    return answer;
                });
            }};
}

RemoteOperation poti(char const* name, bool (UnitReq::*write)(hw::BusModule const&, unsigned),
                     void (UnitReq::*set)(IUnitReq::PotiFunction))
{
    return {name, [write](UnitReq& r) { return (r.*write)(hw::BusModule{0, 1}, 300) ? 1.0 : 0.0; },
            std::string(name) + " unit.1 " + name + "(0.1, 300) - FAILED, '" + name + "Func_' not initialized",
            [set](UnitReq& r, std::vector<std::string>& calls, double answer) {
                (r.*set)([&calls, answer](hw::BusModule const& address, unsigned value) {
                    calls.push_back(seen(address, value));
                    return answer != 0.0;
                });
            }};
}

// The order is part of the contract: the test with bound functions pairs these entries by index
// with its expected arguments. potiPs is written out because it takes a bus number instead of a
// module address.
std::vector<RemoteOperation> remoteOperations()
{
    return {
        probe("pdFwdProbeMvGet", &UnitReq::pdFwdProbeMvGet, &UnitReq::pdFwdProbeMvGetCb),
        probe("pdRflProbeMvGet", &UnitReq::pdRflProbeMvGet, &UnitReq::pdRflProbeMvGetCb),
        poti("potiFwdOffset", &UnitReq::potiFwdOffset, &UnitReq::potiFwdOffsetCb),
        poti("potiRflOffset", &UnitReq::potiRflOffset, &UnitReq::potiRflOffsetCb),
        poti("potiCurrDrain", &UnitReq::potiCurrDrain, &UnitReq::potiCurrDrainCb),
        poti("potiVoltPreDrv", &UnitReq::potiVoltPreDrv, &UnitReq::potiVoltPreDrvCb),
        poti("potiThrCntrl", &UnitReq::potiThrCntrl, &UnitReq::potiThrCntrlCb),
        {"potiPs", [](UnitReq& r) { return r.potiPs(1, 640) ? 1.0 : 0.0; },
         "potiPs unit.1 potiPs(1, 640) - FAILED, 'potiPsFunc_' not initialized",
         [](UnitReq& r, std::vector<std::string>& calls, double answer) {
             r.potiPsCb([&calls, answer](unsigned bus, unsigned value) {
                 calls.push_back(std::to_string(bus) + " " + std::to_string(value));
                 return answer != 0.0;
             });
         }},
    };
}

TEST(UnitReq, ARemoteOperationWithoutItsFunctionAnswersNeutrallyWithItsLine)
{
    // One representative can serve the whole loop because no function is ever set on it. The
    // LogLines object is new in each round, so exactly one line is expected.
    UnitReq req(1, 0, ThreeUnitCde);
    for (auto const& operation : remoteOperations()) {
        SCOPED_TRACE(operation.name);
        LogLines logs;
        // Neutral means 0.0 for a probe and false for a potentiometer, and the conversion in call
        // makes both 0.0.
        EXPECT_EQ(operation.call(req), 0.0);
        EXPECT_THAT(logs.texts("error"), ElementsAre(operation.unboundLine));
    }
}

TEST(UnitReq, ARemoteOperationAnswersWhatItsFunctionAnswersForTheArgumentsGiven)
{
    // Two probes, five potentiometers by module and potiPs by bus, in the order of
    // remoteOperations().
    std::vector<std::string> const expectedArguments{"1.0 0", "1.0 0", "0.1 300", "0.1 300",
                                                     "0.1 300", "0.1 300", "0.1 300", "1 640"};
    auto const operations = remoteOperations();
    for (std::size_t i = 0; i < operations.size(); ++i) {
        auto const& operation = operations[i];
        bool const isProbe = std::string(operation.name).starts_with("pd");
        // With 0.0 a bound operation returns the same as an unbound one. The difference is then
        // the recorded call and the missing error line.
        for (double const answer : {isProbe ? 412.25 : 1.0, 0.0}) {
            SCOPED_TRACE(std::string(operation.name) + " answering " + std::to_string(answer));
            // A new representative for each answer, so no function survives that refers to the
            // recording vector of the round before.
            UnitReq req(1, 0, ThreeUnitCde);
            std::vector<std::string> calls;
            operation.bind(req, calls, answer);
            LogLines logs;
            EXPECT_EQ(operation.call(req), answer);
            EXPECT_THAT(calls, ElementsAre(expectedArguments[i]));
            EXPECT_THAT(logs.texts("error"), IsEmpty());
        }
    }
}

TEST(UnitReq, ActivateMuteReadyCallsItsFunctionAndOnlyLogsTheOutcome)
{
    UnitReq req(2, 0, ThreeUnitCde);
    {
        LogLines logs;
        req.ActivateMuteReady(true);
        EXPECT_THAT(logs.texts("error"), ElementsAre("Output unit.2 ActivateMuteReady true -> but not connected!"));
    }
    std::vector<bool> flags;
    // Captured by reference, so the function already set can be switched to failing without
    // setting it again.
    bool fail = false;
    req.setFuncActivateMuteReady([&](bool on) {
        if (fail) {
            TARVEL_THROW(tarvel::system::RuntimeError, "remote unit gone");
        }
        // Skipped when the function throws, so the list holds completed calls only.
        flags.push_back(on);
    });
    {
        LogLines logs;
        req.ActivateMuteReady(false);
        EXPECT_THAT(flags, ElementsAre(false));
        EXPECT_THAT(logs.texts("info"), ElementsAre("Output unit.2 ActivateMuteReady false"));
    }
    {
        fail = true;
        LogLines logs;
        // The caller must not see the exception; its text goes to the end of the error line
        // instead.
        EXPECT_NO_THROW(req.ActivateMuteReady(true));
        EXPECT_THAT(logs.texts("error"), ElementsAre("Exec unit.2 ActivateMuteReady true: remote unit gone"));
    }
}

TEST(UnitReq, TheDefaultUnitFactoryMakesTheDeviceMastersRepresentativesOfUnitZerosType)
{
    // Declared before the device and so destroyed after it, since the device's business is given a
    // pointer to it.
    UnitFactory const factory;
    TestDevice device(ThreeUnitCde, 0);
    device.business.setUnitFactory(&factory);
    // The master is made anew once the factory is set, so that CreateUnitReq goes through it.
    DeviceMaster& master = device.recreate(0);
    LogLines logs;
    // The pointer form of the cast yields null if the factory made another type, which the next
    // line reports.
    auto* req = dynamic_cast<UnitReq*>(&master.CreateUnitReq(2));
    ASSERT_NE(req, nullptr);
    EXPECT_EQ(master.GetUnit(2), req);
    EXPECT_EQ(req->Index(), 2u);
    EXPECT_EQ(req->pdsHw().size(), 1u) << "unit 2 of the three-unit device";
    EXPECT_EQ(req->GetHw().GetAmps().GetPrePreOrPreReq().size(), 1u);
    EXPECT_THAT(logs.texts("info"), ::testing::Contains("CreateUnitReq 2"));
    // A unit the device does not have.
    EXPECT_THROW(master.CreateUnitReq(3), std::out_of_range);
    // The refused unit must leave no trace in the master, not even an empty entry that a later
    // lookup would return.
    EXPECT_EQ(master.GetUnit(3), nullptr);
}

} // namespace
} // namespace businesslogic::vtx::test
