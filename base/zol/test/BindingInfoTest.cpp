// Bindings: the key order, collections, the parser of full interface names
// and the reading of the "bindings" and "cname" options.

#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/any.hpp>
#include <boost/program_options/variables_map.hpp>

#include "support/Helpers.h"
#include "tarvel/system/test/LoggingFixture.h"
#include "tarvel/zol/BindingInfo.h"
#include "tarvel/zol/app/ZOLMain.h"

using kx::commtest::messageOf;
using tarvel::zol::BindingInfo;
using tarvel::zol::BindingParser;
using tarvel::zol::extractCollectionBindings;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Checks how bindings are ordered, grouped into collections, parsed and read from program options.
// This helper lists the keys in iteration order, which the order tests compare, while the two
// helpers after it build input: numbered collections and option maps. Many tests are tables whose
// rows pair an input with the exact result or error message. SCOPED_TRACE names the failing row.
std::vector<std::string> keysOf(const BindingInfo& bindings)
{
    std::vector<std::string> keys;
    for (const auto& entry : bindings) {
        keys.push_back(entry.first);
    }
    return keys;
}

// Builds one entry per suffix: "p" with "1" and "2" gives p.1 to comp1:iface and p.2 to
// comp2:iface. Suffixes are not checked, so malformed collections can be made as well.
BindingInfo numbered(const std::string& prefix, const std::vector<std::string>& suffixes)
{
    BindingInfo bindings;
    for (const auto& suffix : suffixes) {
        bindings.emplace(prefix + "." + suffix, "comp" + suffix + ":iface");
    }
    return bindings;
}

boost::program_options::variables_map optionsWith(const std::string& name, boost::any value)
{
    boost::program_options::variables_map options;
    // The false marks the value as given explicitly rather than filled in as a default.
    options.insert({name, boost::program_options::variable_value(std::move(value), false)});
    return options;
}

} // namespace

TEST(BindingInfo, OrdersShorterKeysFirstThenBytewise)
{
    const BindingInfo bindings{{"x.10", "a:b"}, {"x.2", "a:b"}, {"y.1", "a:b"}, {"x.1", "a:b"}, {"b", "a:b"}};
    // Length decides first: "b" has one character, "x.1", "x.2" and "y.1" have three, "x.10" has
    // four. Plain string order would put "x.10" before "x.2".
    EXPECT_THAT(keysOf(bindings), ElementsAre("b", "x.1", "x.2", "y.1", "x.10"));
}

TEST(BindingInfo, LooksUpATargetOrNamesTheMissingKey)
{
    const BindingInfo bindings{{"lgbService", "logbook:service"}};
    EXPECT_EQ(bindings.getBindingForInterface("lgbService"), "logbook:service");
    // The message must contain the key asked for, so that a missing binding can be found from the
    // error alone.
    EXPECT_EQ(messageOf<tarvel::system::LogicError>([&] { bindings.getBindingForInterface("other"); }),
              "binding not found for interface 'other'");
}

TEST(CollectionBindings, VisitsTheIndicesInNumericOrder)
{
    // Ten entries are the smallest set in which numeric and plain text order differ: as text, p.10
    // would come right after p.1.
    auto bindings = numbered("p", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
    // This and the next two keys are near misses: a longer prefix, the prefix in the middle, and
    // the prefix without an index. None may enter the collection.
    bindings.emplace("pp.1", "x:y");
    bindings.emplace("q.p.1", "x:y");
    bindings.emplace("p", "x:y");
    const auto collection = extractCollectionBindings("p", bindings);
    EXPECT_THAT(keysOf(collection), ElementsAre("p.1", "p.2", "p.3", "p.4", "p.5", "p.6", "p.7", "p.8", "p.9", "p.10"));
    EXPECT_EQ(collection.at("p.10"), "comp10:iface");
    // Constructing the collection type directly must give the same entries as the free function.
    EXPECT_EQ(tarvel::zol::CollectionBindingInfo("p", bindings), collection);
}

TEST(CollectionBindings, APrefixWithoutKeysGivesNothing)
{
    EXPECT_TRUE(extractCollectionBindings("p", {{"pp.1", "a:b"}, {"q.p.1", "a:b"}}).empty());
    EXPECT_TRUE(extractCollectionBindings("p", {}).empty());
}

TEST(CollectionBindings, RefusesMalformedCollections)
{
    struct Case
    {
        std::vector<std::string> suffixes;
        std::string message;
    };
    // Indices must run from 1 without gaps: with 1 and 3 the missing 2 is named, and 2 alone lacks
    // 1. "-0" converts to 0 and is refused as such. The whole suffix must be a number, so "2a"
    // fails, and 99999999999 is too large for a 32-bit index.
    const std::vector<Case> cases = {
        {{"1", "3"}, "collections shall not have gaps, missing: 2"},
        {{"2"}, "collections shall not have gaps, missing: 1"},
        {{"0", "1"}, "collections shall not begin with 0"},
        {{"-0"}, "collections shall not begin with 0"},
        {{"x"}, "collections has an invalid index: p.x"},
        {{""}, "collections has an invalid index: p."},
        {{"1", "2a"}, "collections has an invalid index: p.2a"},
        {{"+"}, "collections has an invalid index: p.+"},
        {{"99999999999"}, "collections has an invalid index: p.99999999999"},
        // A negative index wraps as an unsigned conversion does.
        {{"-1"}, "collections shall not have gaps, missing: 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(messageOf<std::invalid_argument>([&] { extractCollectionBindings("p", numbered("p", c.suffixes)); }),
                  c.message);
    }
}

TEST(CollectionBindings, AcceptsASignedIndex)
{
    const auto collection = extractCollectionBindings("p", numbered("p", {"1", "+2"}));
    // "+2" counts as index 2 and so follows 1 without a gap, but the key keeps its original
    // spelling.
    EXPECT_THAT(keysOf(collection), ElementsAre("p.1", "p.+2"));
}

TEST(BindingParser, TakesFullNamesApart)
{
    struct Case
    {
        std::string text;
        std::string interface;
        std::string peer;
    };
    // Without "@" the peer is the one given to the constructor. An "@" with nothing after it gives
    // an empty peer, not that default. Paths are normalised on the way: a/b/../c becomes a/c.
    const std::vector<Case> cases = {
        {"comp:iface", "comp:iface", "127.0.0.1"},         {"comp@host:iface", "comp:iface", "host"},
        {"comp@10.0.0.2:iface", "comp:iface", "10.0.0.2"}, {"comp@:iface", "comp:iface", ""},
        {"a/b/../c:iface", "a/c:iface", "127.0.0.1"},      {"vtxBusiness@unit.2:unit", "vtxBusiness:unit", "unit.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A new parser for each check, because a parser remembers the last peer it saw.
        EXPECT_EQ(BindingParser("127.0.0.1").extractInterface(c.text), c.interface);
        EXPECT_EQ(BindingParser("127.0.0.1").extractRemotePeer(c.text), c.peer);
    }
}

TEST(BindingParser, RefusesMalformedNames)
{
    // Covers a second "@", no colon, two colons, an empty text and an "@" after the colon. The
    // message quotes the text unchanged.
    for (const std::string text : {"a@b@c:d", "comp", "comp@host", "a:b:c", "", "a:b@c", "@"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(messageOf<std::invalid_argument>([&] { BindingParser("127.0.0.1").parseBinding(text); }),
                  "\"" + text + "\" is invalid format for bindingInfo");
    }
    // One colon is the whole requirement.
    EXPECT_EQ(BindingParser("127.0.0.1").extractInterface(":"), ":");
}

TEST(BindingParser, KeepsTheLastPeerWhenANameNamesNone)
{
    // One parser for all calls, since the state kept between them is what is tested.
    BindingParser parser("127.0.0.1");
    EXPECT_EQ(parser.extractRemotePeer("a@10.0.0.5:b"), "10.0.0.5");
    EXPECT_EQ(parser.extractRemotePeer("c:d"), "10.0.0.5");
    EXPECT_EQ(parser.extractInterface("c:d"), "c:d");
}

TEST(BindingParser, NormalisesComponentPaths)
{
    EXPECT_EQ(BindingParser::normalizeCompName("a/b/../c"), "a/c");
    // Each ".." removes the nearest remaining part before it: first c, then b, which leaves a/d.
    EXPECT_EQ(BindingParser::normalizeCompName("a/b/c/../../d"), "a/d");
    EXPECT_EQ(BindingParser::normalizeCompName("a/../b"), "b");
    EXPECT_EQ(BindingParser::normalizeCompName("plain"), "plain");
    EXPECT_EQ(BindingParser::normalizeCompName("a@unit.1"), "a@unit.1");
    BindingParser parser("127.0.0.1");
    // A name with more than one colon is accepted here, although parseBinding refuses it.
    parser.setInterfaceName("a/x/../b:iface:with:colons");
    EXPECT_EQ(parser.extractInterface("a/x/../b:iface"), "a/b:iface");
}

TEST(BindingOptions, ReadsEntriesAndSkipsMalformedOnes)
{
    // Must exist before getBindings runs, or the warnings would not be captured.
    tarvel::system::test::LoggingFixture logs;
    const auto bindings = tarvel::zol::app::detail::getBindings(optionsWith(
        "bindings", std::vector<std::string>{"a=c:i", "b=d:j", "", "twice=x=y", "none", "k=", "a=first:wins"}));
    // "k=" is kept with an empty target, and the first "a" wins over the later one. Entries with
    // no "=" or with two are left out.
    EXPECT_EQ(bindings, (BindingInfo{{"a", "c:i"}, {"b", "d:j"}, {"k", ""}}));
    EXPECT_THAT(logs.output(), HasSubstr("libTarvelZOL: ignoring bad formated binding twice=x=y"));
    EXPECT_THAT(logs.output(), HasSubstr("libTarvelZOL: ignoring bad formated binding none"));
    // A repeated key is dropped without the warning that malformed entries get.
    EXPECT_THAT(logs.output(), Not(HasSubstr("binding a=first:wins")));
}

TEST(BindingOptions, AbsentOrMistypedBindingsAreEmpty)
{
    using tarvel::zol::app::detail::getBindings;
    EXPECT_TRUE(getBindings({}).empty());
    // A single string instead of a vector of strings counts as no bindings and does not throw.
    EXPECT_TRUE(getBindings(optionsWith("bindings", std::string("a=b:c"))).empty());
}

TEST(ComponentNameOption, GivesTheNameOrNothing)
{
    using tarvel::zol::app::detail::getComponentName;
    EXPECT_EQ(getComponentName({}), "");
    EXPECT_EQ(getComponentName(optionsWith("cname", std::string("demo"))), "demo");
    EXPECT_EQ(getComponentName(optionsWith("cname", std::string())), "");
    // Stricter than the bindings option: a value of the wrong type raises the cast error.
    EXPECT_THROW(getComponentName(optionsWith("cname", 5)), boost::bad_any_cast);
}
