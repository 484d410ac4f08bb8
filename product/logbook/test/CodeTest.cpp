/*
 * Checks the code classes generated from LGB_CODE_LIST against a separately written list of names,
 * then how codes print and how they match entries. rowsOfTheList expands the list into one named
 * instance per class, with compile-time checks of the base classes. The first test derives the
 * expected type, number and printed text from each name alone, so a class that disagrees with its
 * name fails.
 */
#include "lgb/code/Codes.h"

#include <memory>
#include <sstream>
#include <type_traits>

#include <gtest/gtest.h>

#include "lgb/Entry.h"

namespace lgb::test {
namespace {

using code::Code;
using code::LogbookEntryType;

// The code classes as the other libraries name them, written out here on
// their own so that a slip in the code list shows.
const std::string kNames =
    "IService WService EService E1 E6 E7 E9 E10 E12 E13 E14 E15 E17 E28 E44 E62 E63 E67 E68 E73 E77 E79 E82 "
    "E83 E100 E131 E202 E203 E204 E205 E207 E208 E209 E210 E212 E213 E214 E215 E216 E217 E225 E226 E235 "
    "E237 E238 E258 E259 E260 E261 E263 E264 E265 E266 E267 E268 E269 E270 E271 E272 E273 E274 E275 "
    "E276 E278 E279 E282 E285 E286 E287 E288 E289 E292 E293 E294 E295 E296 E297 E301 E302 E305 E306 E307 E308 "
    "E309 E310 E311 E312 W1 W6 W7 W12 W14 W19 W44 W63 W78 W97 W102 W103 W104 W202 W204 W214 W215 "
    "W216 W217 W218 W219 W220 W221 W222 W223 W224 W225 W226 W231 W232 W233 W234 W235 W240 W241 W242 "
    "W243 W250 W251 W252 W253 W254 W255 W256 W257 W284 W285 W286 W287 W288 W289 W290 W291 W293 W294 "
    "W295 W296 W298 W300 W302 W303 W304 I20 I101 I125 I126 I127 I128 I129 I130 I200 I201 I206 I229 I230 I236 I239 I277 I280";

struct Row
{
    std::string name;
    std::unique_ptr<Code> code;
};

// One row per entry of the code list, each made through its own class.
std::vector<Row> rowsOfTheList()
{
    std::vector<Row> rows;
// For the letter E and the number 12, this asserts that code::E12 derives from CodeDef<12u,
// FamilyE> and adds a row named "E12".
#define NUMBERED(letter, number)                                                                          \
    static_assert(std::is_base_of_v<code::CodeDef<number##u, code::family::Family##letter>, code::letter##number>); \
    rows.push_back({#letter #number, std::make_unique<code::letter##number>()});
// Service classes pass their entry type to CodeDef where numbered ones pass a number; their id is
// 0.
#define SERVICE(name, entryType)                                                                         \
    static_assert(std::is_base_of_v<code::CodeDef<LogbookEntryType::entryType, code::ServiceCode>, code::name>); \
    rows.push_back({#name, std::make_unique<code::name>()});
    LGB_CODE_LIST(NUMBERED, SERVICE)
#undef NUMBERED
#undef SERVICE
    return rows;
}

// Takes the first letter of a class name. The names in the list start with I, W or E, so the
// default stands for E.
LogbookEntryType typeOfLetter(char letter)
{
    switch (letter) {
    case 'I': return LogbookEntryType::info;
    case 'W': return LogbookEntryType::warning;
    default: return LogbookEntryType::error;
    }
}

std::string text(const Code& code)
{
    std::ostringstream out;
    out << code;
    return out.str();
}

TEST(CodeList, EveryClassCarriesTheTypeAndNumberOfItsName)
{
    const auto rows = rowsOfTheList();
    std::string names;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Joining the names in list order makes the comparison with kNames catch missing, extra,
        // repeated and reordered classes at once.
        names += (names.empty() ? "" : " ") + row.name;
        const bool service = row.name.ends_with("Service");
        EXPECT_EQ(row.code->type(), typeOfLetter(row.name.front()));
        // For "E12" the part after the letter gives 12. A service name has no digits there and
        // std::stoul would throw, hence the condition.
        EXPECT_EQ(row.code->id(), service ? 0u : std::stoul(row.name.substr(1)));
        // With number 0 only the letter is printed, so WService gives "W".
        EXPECT_EQ(text(*row.code), service ? row.name.substr(0, 1) : row.name);
    }
    EXPECT_EQ(names, kNames);
    // Three service classes, 84 errors, 62 warnings and 17 infos, 166 in all. A code added to the
    // list needs its count here and its name in kNames.
    EXPECT_EQ(rows.size(), 3u + 84u + 62u + 17u);
}

TEST(CodeList, ANumberIsUniqueWithinItsTypeOnly)
{
    static_assert(!std::is_same_v<code::E12, code::W12>);
    const code::E12 e12;
    const code::W12 w12;
    EXPECT_EQ(e12.id(), w12.id());
    EXPECT_NE(e12.type(), w12.type());
    // E12 and W12 share the number 12, so only the type tells their entries apart.
    EXPECT_TRUE(e12.isEntry(Entry(e12)));
    EXPECT_FALSE(e12.isEntry(Entry(w12)));
    EXPECT_FALSE(w12.isEntry(Entry(e12)));
}

TEST(Code, PrintsItsTypeLetterAndANumberOtherThanZero)
{
    EXPECT_EQ(text(Code(0, LogbookEntryType::info)), "I");
    EXPECT_EQ(text(Code(7, LogbookEntryType::warning)), "W7");
    // The largest 32-bit number must print in full and without a sign.
    EXPECT_EQ(text(code::ErrCode(4294967295u)), "E4294967295");
    EXPECT_EQ(text(code::WService()), "W");
    // Type 3 has no letter, so the number stands alone.
    EXPECT_EQ(text(Code(5, static_cast<LogbookEntryType>(3))), "5");
}

TEST(Code, IsEntryComparesTheWholeSixtyFourBitNumberAndTheType)
{
    const code::I20 i20;
    tarvel::vop::vtx::structs::LogbookEntry entry;
    entry.type = LogbookEntryType::info;
    entry.code = 20;
    EXPECT_TRUE(i20.isEntry(entry));
    // This is 4294967316, whose low 32 bits are 20. A comparison cut to 32 bits would wrongly
    // match I20.
    entry.code = (std::uint64_t{1} << 32) | 20;
    EXPECT_FALSE(i20.isEntry(entry));
    entry.code = 20;
    entry.type = LogbookEntryType::warning;
    EXPECT_FALSE(i20.isEntry(entry));
}

} // namespace
} // namespace lgb::test
