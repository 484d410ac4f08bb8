/*
 * Checks Value, which stores a value and emits it to connected slots on assignment, and the plain
 * signal. Under AssignOnlyOnChange<2> a double counts as changed when its two-decimal text
 * changes, so the first tests compare is_equal with text printed by a stream. AssignAlways emits
 * for equal values as well. The tests on copies, moves and emission mostly watch through a
 * Recorder. The locking tests rest on one rule: emissions of one Value run one at a time, yet a
 * slot may read that Value or another one meanwhile.
 */
#include "tarvel/system/Signals.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <locale>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using tarvel::system::signals::AssignAlways;
using tarvel::system::signals::AssignOnlyOnChange;
using tarvel::system::signals::Value;
namespace detail = tarvel::system::signals::detail;

// Records every emission of a Value.
template <typename T>
struct Recorder
{
    std::vector<T> seen;
    // The slot keeps a pointer to this Recorder, so the Recorder must not be moved, or destroyed
    // before the last emission. Dropping the returned connection does not disconnect the slot.
    boost::signals2::connection attach(const auto& value)
    {
        return value.connect([this](const T& v) { seen.push_back(v); });
    }
};

// The comparison as the classic-locale stream prints it: the independent
// oracle for is_equal.
std::string streamText(double v, int precision)
{
    std::ostringstream s;
    // Without this the stream would follow the global locale, which may print another decimal
    // separator.
    s.imbue(std::locale::classic());
    s << std::fixed;
    s.precision(precision);
    s << v;
    return s.str();
}

TEST(DoubleComparison, EqualExactlyWhenTheTwoDecimalTextsMatch)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double a;
        double b;
        bool equal;
    };
    // The text decides, not the number. -0.001 prints as -0.00 and so differs from 0.00 but equals
    // -0.004. Two NaNs match because both print the same word. 2.675 is stored slightly below that
    // value and prints as 2.67.
    const Case cases[] = {
        {1.0, 1.004, true},       {1.0, 1.006, false},     {0.0, -0.001, false},
        {0.0, -0.0, false},       {-0.001, -0.004, true},  {nan, nan, true},
        {nan, -nan, false},       {inf, inf, true},        {inf, -inf, false},
        {1e300, std::nextafter(1e300, inf), false}, {2.675, 2.68, false}, {2.675, 2.67, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(streamText(c.a, 17) + " vs " + streamText(c.b, 17));
        EXPECT_EQ(detail::is_equal(c.a, c.b, 2), c.equal);
        EXPECT_EQ(detail::is_equal(c.b, c.a, 2), c.equal);
    }
}

TEST(DoubleComparison, AgreesWithTheClassicStreamTextForManyValues)
{
    // The fixed seed gives the same values on every run, so a mismatch can be reproduced.
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> small(-1000.0, 1000.0);
    std::uniform_int_distribution<int> exponent(-30, 300);
    for (int i = 0; i < 20000; ++i) {
        // The remainder keeps its sign, so the exponents run from -30 to 59 and the even rounds
        // mix tiny and very large numbers. For b, adding 0.005 moves by half a unit of the second
        // decimal, and nextafter moves by the smallest possible step.
        const double a = (i % 2) ? small(random) : std::ldexp(small(random), exponent(random) % 60);
        // Neighbours around the rounding edges, and plain far values.
        const double b = (i % 3 == 0) ? a + 0.005 : (i % 3 == 1) ? std::nextafter(a, 0.0) : small(random);
        for (int precision : {0, 2, 5}) {
            ASSERT_EQ(detail::is_equal(a, b, precision),
                      streamText(a, precision) == streamText(b, precision))
                << streamText(a, 17) << " " << streamText(b, 17) << " precision " << precision;
        }
    }
}

TEST(ValueOfDouble, AssignsOnlyWhenTheTwoDecimalTextChanges)
{
    Value<double, AssignOnlyOnChange<2>> value(1.0);
    Recorder<double> recorder;
    recorder.attach(value);

    // The dropped 1.004 is not remembered. The next comparison is again with the stored 1.0, so
    // 1.006 emits because 1.01 differs from 1.00, although it is only 0.002 above the last
    // attempt.
    value = 1.004;
    EXPECT_TRUE(recorder.seen.empty());
    EXPECT_EQ(value.value(), 1.0) << "the earlier value stays, not the nearly equal one";

    value = 1.006;
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0], 1.006);
    EXPECT_EQ(value.value(), 1.006);

    Value<double, AssignOnlyOnChange<2>> zero(0.0);
    Recorder<double> zeroRecorder;
    zeroRecorder.attach(zero);
    zero = -0.001;
    ASSERT_EQ(zeroRecorder.seen.size(), 1u) << "-0.00 and 0.00 differ";
    EXPECT_EQ(zeroRecorder.seen[0], -0.001);
}

TEST(ValueOfDouble, CompareIsExactAlthoughTheAssignmentWouldNotSignal)
{
    Value<double, AssignOnlyOnChange<2>> value(1.0);
    // The comparison operator ignores the two-decimal rule: assigning 1.004 here would emit
    // nothing, yet the two are unequal.
    EXPECT_FALSE(value == 1.004);
    EXPECT_TRUE(value == 1.0);
    Value<double, AssignOnlyOnChange<2>> other(1.004);
    EXPECT_FALSE(value == other);
    EXPECT_TRUE(value == value);
}

TEST(ValuePolicies, OnlyOnChangeSkipsEqualValuesAndAlwaysEmitsEach)
{
    Value<int, AssignOnlyOnChange<2>> onChange(5);
    Value<int, AssignAlways> always(5);
    Recorder<int> onChangeSeen;
    Recorder<int> alwaysSeen;
    onChangeSeen.attach(onChange);
    alwaysSeen.attach(always);

    // The policy compares with the stored value, not with all earlier ones. Starting from 5, the
    // steps 5, 5, 6, 6, 5 change it twice, so the final 5 is emitted again.
    for (int v : {5, 5, 6, 6, 5}) {
        onChange = v;
        always = v;
    }
    EXPECT_EQ(onChangeSeen.seen, (std::vector<int>{6, 5}));
    EXPECT_EQ(alwaysSeen.seen, (std::vector<int>{5, 5, 6, 6, 5}));

    Value<std::string, AssignOnlyOnChange<2>> text("a");
    Recorder<std::string> textSeen;
    textSeen.attach(text);
    text = "a";
    text = std::string("b");
    // The named function follows the policy too: "b" is already stored, so nothing is emitted.
    text.assign_and_signal("b");
    EXPECT_EQ(textSeen.seen, (std::vector<std::string>{"b"}));

    Value<bool, AssignOnlyOnChange<2>> flag;
    Recorder<bool> flagSeen;
    flagSeen.attach(flag);
    // A default-constructed Value<bool> holds false, so this is no change.
    flag = false;
    flag = true;
    EXPECT_EQ(flagSeen.seen, (std::vector<bool>{true}));
    EXPECT_TRUE(static_cast<bool>(flag));
}

TEST(ValuePolicies, OnlyPlainDoublesCompareByTheirText)
{
    // An optional double, a vector and a structure use their own operator==.
    Value<std::optional<double>, AssignOnlyOnChange<2>> optional(1.0);
    Recorder<std::optional<double>> optionalSeen;
    optionalSeen.attach(optional);
    // 1.0 and 1.004 share the text 1.00, but the optional compares exactly and emits. The repeated
    // 1.004 is equal and does not.
    optional = std::optional<double>(1.004);
    optional = std::optional<double>(1.004);
    optional = std::nullopt;
    EXPECT_EQ(optionalSeen.seen, (std::vector<std::optional<double>>{1.004, std::nullopt}));

    struct Reading
    {
        int channel;
        double level;
        bool operator==(const Reading&) const = default;
    };
    Value<Reading, AssignOnlyOnChange<2>> reading(Reading{1, 0.5});
    Value<std::vector<int>, AssignAlways> list;
    int readings = 0;
    int lists = 0;
    reading.connect([&](const Reading&) { ++readings; });
    list.connect([&](const std::vector<int>&) { ++lists; });
    reading = Reading{1, 0.5};
    // The defaulted operator== compares level exactly, so 0.501 counts as a change from 0.5
    // although both round to 0.50.
    reading = Reading{1, 0.501};
    // The list is already empty, so this assignment changes nothing and still emits under
    // AssignAlways.
    list = std::vector<int>{};
    list = std::vector<int>{1};
    EXPECT_EQ(readings, 1);
    EXPECT_EQ(lists, 2);
    EXPECT_EQ(list.value(), (std::vector<int>{1}));
}

TEST(ValuePolicies, SelfAssignmentEmitsNothingUnderEitherPolicy)
{
    Value<int, AssignAlways> always(3);
    Value<int, AssignOnlyOnChange<2>> onChange(3);
    Recorder<int> alwaysSeen;
    Recorder<int> onChangeSeen;
    alwaysSeen.attach(always);
    onChangeSeen.attach(onChange);

    // The references make source and target the same object without a literal self-assignment,
    // which some compilers warn about.
    auto& alwaysAlias = always;
    auto& onChangeAlias = onChange;
    always = alwaysAlias;
    onChange = onChangeAlias;
    always = std::move(alwaysAlias);
    onChange = std::move(onChangeAlias);

    EXPECT_TRUE(alwaysSeen.seen.empty());
    EXPECT_TRUE(onChangeSeen.seen.empty());
    EXPECT_EQ(always.value(), 3);
}

TEST(ValueCopies, NeverCarryConnections)
{
    Value<std::string, AssignAlways> original("x");
    Recorder<std::string> originalSeen;
    originalSeen.attach(original);

    Value<std::string, AssignAlways> copy(original);
    EXPECT_EQ(copy.value(), "x");
    copy = "y";
    EXPECT_TRUE(originalSeen.seen.empty()) << "assigning to the copy must not reach the original's slots";

    // Assignment between Values crosses the value only; each keeps its slots.
    Recorder<std::string> copySeen;
    copySeen.attach(copy);
    // Emits to the slots of the assigned-to Value; the source's slots hear nothing.
    original = copy;
    EXPECT_EQ(originalSeen.seen, (std::vector<std::string>{"y"}));
    EXPECT_TRUE(copySeen.seen.empty());

    // Moving under AssignAlways moves the text out of the source.
    Value<std::string, AssignAlways> source(std::string(100, 'z'));
    original = std::move(source);
    EXPECT_EQ(original.value(), std::string(100, 'z'));
    ASSERT_EQ(originalSeen.seen.size(), 2u);
}

TEST(ValueCopies, MoveConstructionTakesTheSlotsAlong)
{
    Value<int, AssignAlways> original(1);
    Recorder<int> seen;
    seen.attach(original);
    // Unlike a copy, the new object takes over the connections, so the recorder attached to
    // original sees the 2 assigned to moved.
    Value<int, AssignAlways> moved(std::move(original));
    EXPECT_EQ(moved.value(), 1);
    moved = 2;
    EXPECT_EQ(seen.seen, (std::vector<int>{2}));
}

TEST(ValueEmission, LateSlotSeesOnlyLaterEmissionsAndCallOperatorReemits)
{
    Value<int, AssignOnlyOnChange<2>> value;
    value = 7;
    Recorder<int> seen;
    seen.attach(value);
    EXPECT_TRUE(seen.seen.empty());

    // The call operator emits the stored value without comparing, so the two calls give 7 twice
    // and the equal assignment between them adds nothing.
    value();
    value = 7; // equal: no emission
    value();
    EXPECT_EQ(seen.seen, (std::vector<int>{7, 7}));

    Value<int, AssignAlways> always(4);
    Recorder<int> alwaysSeen;
    alwaysSeen.attach(always);
    always();
    EXPECT_EQ(alwaysSeen.seen, (std::vector<int>{4}));
}

TEST(ValueEmission, SlotExceptionReachesTheAssignerAndTheValueStaysUsable)
{
    Value<int, AssignAlways> value(0);
    bool throwNow = true;
    // The value is stored before the slots run and is not rolled back, so 9 remains after the
    // throw.
    value.connect([&](const int&) {
        if (throwNow) {
            throw std::runtime_error("slot failed");
        }
    });
    try {
        value.assign_and_signal(9);
        FAIL() << "the slot's exception must reach the caller";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "slot failed");
    }
    EXPECT_EQ(value.value(), 9) << "the new value stays stored";
    throwNow = false;
    value = 10; // both mutexes were released: no deadlock
    EXPECT_EQ(value.value(), 10);
}

TEST(ValueLocking, SlotMayReadTheEmittingValueAndConnectFurtherSlots)
{
    Value<int, AssignOnlyOnChange<2>> value(0);
    std::vector<int> readInSlot;
    int lateCalls = 0;
    bool connected = false;
    // Each of these reads happens during the emission, so the lock that guards the stored value
    // must not be held while slots run.
    value.connect([&](const int& v) {
        readInSlot.push_back(value.value());
        EXPECT_EQ(v, value.value());
        EXPECT_TRUE(value == v);
        // Without this flag every emission would connect one more slot and lateCalls would grow
        // faster.
        if (!connected) {
            connected = true;
            value.connect([&](const int&) { ++lateCalls; });
        }
    });

    value = 1;
    EXPECT_EQ(lateCalls, 0) << "a slot connected during an emission waits for the next one";
    value = 2;
    EXPECT_EQ(readInSlot, (std::vector<int>{1, 2}));
    EXPECT_EQ(lateCalls, 1);
}

TEST(ValueLocking, TwoValuesWhoseSlotsReadEachOtherDoNotDeadlock)
{
    Value<int, AssignAlways> a(0);
    Value<int, AssignAlways> b(0);
    std::atomic<long> sum{0};
    // Each slot reads the other Value. If an emission kept its own value locked, writerA could
    // hold a and wait for b while writerB held b and waited for a. Such a deadlock would show as a
    // hang, not as a failed check. The sum depends on timing and is not compared.
    a.connect([&](const int&) { sum += b.value(); });
    b.connect([&](const int&) { sum += a.value(); });

    constexpr int Rounds = 20000;
    std::thread writerA([&] {
        for (int i = 0; i < Rounds; ++i) {
            a = i;
        }
    });
    std::thread writerB([&] {
        for (int i = 0; i < Rounds; ++i) {
            b = i;
            // Copying and comparing add reads of a while the other thread assigns it. The result
            // of the comparison is ignored because a may change in between.
            Value<int, AssignAlways> copy(a);
            (void)(copy == a);
        }
    });
    writerA.join();
    writerB.join();
    EXPECT_EQ(a.value(), Rounds - 1);
    EXPECT_EQ(b.value(), Rounds - 1);
}

TEST(ValueLocking, EmissionsOfOneValueAreSerialisedAndCarryTheStoredValue)
{
    Value<int, AssignAlways> value(0);
    std::atomic<int> inSlot{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> mismatches{0};
    std::atomic<int> emissions{0};
    value.connect([&](const int& v) {
        // fetch_add returns the count before the addition, so anything but 0 means that another
        // emission is inside the slot at the same time.
        if (inSlot.fetch_add(1) != 0) {
            ++overlaps;
        }
        // Holds only if no other writer can store between an emission's own store and the end of
        // its slots.
        if (value.value() != v) {
            ++mismatches;
        }
        ++emissions;
        inSlot.fetch_sub(1);
    });

    constexpr int Threads = 4;
    constexpr int PerThread = 5000;
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < PerThread; ++i) {
                // Every tenth round re-emits the stored value instead of assigning. Both forms
                // emit once, so the total is 4 * 5000 = 20000.
                if (i % 10 == 0) {
                    value();
                } else {
                    // The numbers are distinct across threads, for example 2 * 5000 + 7 = 10007,
                    // so a value stored by another thread cannot pass for the emission's own.
                    value = t * PerThread + i;
                }
            }
        });
    }
    std::thread reader([&] {
        for (int i = 0; i < PerThread; ++i) {
            (void)value.value();
        }
    });
    for (auto& w : writers) {
        w.join();
    }
    reader.join();
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(mismatches, 0) << "a slot must see the value its emission stored";
    EXPECT_EQ(emissions, Threads * PerThread);
}

TEST(ValueLocking, OneWriterIsSeenInAssignmentOrder)
{
    // Starts at -1 so that the first assignment, 0, is a change; starting at 0 would give 999
    // emissions.
    Value<int, AssignOnlyOnChange<2>> value(-1);
    std::vector<int> seen;
    // The slot runs in the assigning thread, so the vector needs no lock: the writer alone
    // appends, and it is read after join.
    value.connect([&](const int& v) { seen.push_back(v); });
    std::thread writer([&] {
        for (int i = 0; i < 1000; ++i) {
            value = i;
        }
    });
    writer.join();
    // Has to be fatal, because the loop below indexes up to 999.
    ASSERT_EQ(seen.size(), 1000u);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(seen[static_cast<std::size_t>(i)], i);
    }
}

TEST(Signal, CarriesOneValueOrNone)
{
    tarvel::system::signals::signal<std::string> text;
    // With void the slots take no argument, and each call fires them.
    tarvel::system::signals::signal<void> tick;
    std::string got;
    int ticks = 0;
    text.connect([&](const std::string& s) { got = s; });
    tick.connect([&] { ++ticks; });
    text(std::string("hello"));
    tick();
    tick();
    EXPECT_EQ(got, "hello");
    EXPECT_EQ(ticks, 2);
}

} // namespace
