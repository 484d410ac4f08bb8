// The software and string type plates: identity files under the root
// prefix, completion and publication order, numeric identities as texts and
// the PC parsers.

#include "PublicationProbe.h"

#include <kx/testing/SandboxRoot.h>
#include <kxtypeplate/StringTypeplateFunctions.h>
#include <tarvel/system/test/LoggingFixture.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kxtypeplate;
using kxtypeplate::test::PublicationProbe;
using tarvel::vop::common::StringTypeplate;
using Tp = tarvel::vop::common::StringTypeplate;
using kxtypeplate::test::typeplateOf;
using tarvel::vop::common::typeplate::Ident;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// The whole type plate comes last, so a listener to it finds the single values already set. The
// order differs from that of the fields: version follows hwCode, and partNumberVariant comes
// before kMat.
const std::vector<std::string> kPublicationOrder{
    "name",         "manufacturer",    "partNumber", "serialNumber", "productDate",
    "variant",      "productIndex",    "readCode",   "testInstruction", "hwCode",
    "version",      "partNumberVariant", "kMat",     "stringTypeplate"};

class SoftwareTypeplateTest : public ::testing::Test
{
protected:
    // directory is joined to the file names as it is, so it has to end with a slash. The texts are
    // written without a newline, and a single line without one is read in full.
    void writeSoftware(const std::string& directory, const std::string& name, const std::string& version,
                       const std::string& partNumber, const std::string& date)
    {
        root.writeFile(directory + "sw_name", name);
        root.writeFile(directory + "sw_version", version);
        root.writeFile(directory + "sw_partnumber", partNumber);
        root.writeFile(directory + "sw_productdate", date);
    }

    kx::testing::SandboxRoot root;
    StringTypeplateSignals signals;
};

} // namespace

TEST_F(SoftwareTypeplateTest, ReadFromFileKeepsTheFirstLineWithItsCarriageReturn)
{
    // Only the newline ends the line, so the carriage return before it stays part of the name. The
    // blanks around the version below are kept as well.
    root.writeFile("/opt/velmora/etc/sw_name", "VTx firmware\r\nsecond line\n");
    root.writeFile("/opt/velmora/etc/sw_version", " 1.2.3 ");
    root.writeFile("/opt/velmora/etc/sw_productdate", "");
    EXPECT_EQ(getSwName(kSoftwareDirectory), "VTx firmware\r");
    EXPECT_EQ(getSwVersion(kSoftwareDirectory), " 1.2.3 ");
    // An empty file and a missing one give the same empty text; callers can't tell them apart.
    EXPECT_EQ(getSwBuildDate(kSoftwareDirectory), "");
    EXPECT_EQ(getSwPartNumber(kSoftwareDirectory), "") << "a missing file reads as empty text";
    EXPECT_EQ(readFromFile("/opt/velmora/etc/sw_name"), "VTx firmware\r");
}

TEST_F(SoftwareTypeplateTest, SoftwareTypeplateIsPublishedCompletedAndReturnedAsRead)
{
    // The two directories differ in every text, so reading from the wrong one can't pass
    // unnoticed.
    writeSoftware("/opt/velmora/etc/", "firmware", "2.4.1", "1234.5678", "2024-03-07");
    writeSoftware("/opt/velmora/etc/factoryImage/", "factory", "1.0.0", "8765.4321", "2023-01-02");
    const PublicationProbe probe(signals);

    // The return value and the published values differ on purpose: the missing manufacturer and
    // the combined part numbers are filled in only for publication. A caller that needs them has
    // to take them from signals.
    const StringTypeplate read = setSoftwareTypeplate(signals, false);

    EXPECT_EQ(read, (typeplateOf({{&Tp::name, "firmware"},
                                  {&Tp::partNumber, "1234.5678"},
                                  {&Tp::productDate, "2024-03-07"},
                                  {&Tp::version, "2.4.1"}})))
        << "returned without manufacturer, partNumberVariant and kMat";
    EXPECT_THAT(probe.names(), ElementsAreArray(kPublicationOrder));
    const StringTypeplate published = signals.stringTypeplate.value();
    EXPECT_EQ(published.manufacturer, "VELMORA");
    EXPECT_EQ(published.partNumberVariant, "1234.5678.") << "no variant: the separator ends the text";
    // kMat gets the same combined text as partNumberVariant, including the point at the end.
    EXPECT_EQ(published.kMat, "1234.5678.");
    EXPECT_EQ(signals.version.value(), "2.4.1");

    // A bundle of its own, so the factory image does not replace the values published above.
    StringTypeplateSignals factory;
    EXPECT_EQ(setFactoryImageTypeplate(factory, false).name, "factory");
    EXPECT_EQ(factory.partNumber.value(), "8765.4321");
}

TEST_F(SoftwareTypeplateTest, TextsThatAreNotUtf8AreReadAsLatin1AndValidOnesStayAsTheyAre)
{
    tarvel::system::test::LoggingFixture log;
    // Neither byte is valid UTF-8 here: e9 would need two continuation bytes after it, and b5 is a
    // continuation byte without a start. Read as Latin-1 they are U+00E9 and U+00B5, which take
    // two bytes each in UTF-8. The blank after \xe9 also ends the escape, which would otherwise
    // take in following hex digits.
    writeSoftware("/opt/velmora/etc/", "Caf\xe9 firmware", "2.4\xb5", "1234.5678", "2024-03-07");

    setSoftwareTypeplate(signals, false);
    EXPECT_EQ(signals.name.value(), "Caf\u00e9 firmware");
    EXPECT_EQ(signals.version.value(), "2.4\u00b5");
    // The conversion has to reach the whole type plate too, not just the single text.
    EXPECT_EQ(signals.stringTypeplate.value().name, "Caf\u00e9 firmware");
    EXPECT_THAT(log.output(), ::testing::HasSubstr("type plate text name is not UTF-8; read as Latin-1: 'Caf\u00e9 firmware'"));

    // Without the reset the warning from the first part would still be in the log and fail the
    // last check.
    log.reset();
    // The omega does not exist in Latin-1, and a second conversion would turn each of these
    // characters into several wrong ones. Valid UTF-8 therefore passes through unchanged and
    // without a warning.
    setStringTypeplate(typeplateOf({{&Tp::name, "Gr\u00fc\u00dfe, 50 \u03a9"}}), signals, false);
    EXPECT_EQ(signals.name.value(), "Gr\u00fc\u00dfe, 50 \u03a9");
    EXPECT_EQ(log.output().find("not UTF-8"), std::string::npos);
}

TEST(StringTypeplate, CompletionKeepsAGivenManufacturerAndUsesTheSeparatorFlag)
{
    StringTypeplateSignals signals;
    const PublicationProbe probe(signals);
    // A given manufacturer stays; the default is used only where the text is empty. The flag true
    // joins part number and variant with K, false with a point.
    setStringTypeplate(typeplateOf({{&Tp::manufacturer, "ACME"}, {&Tp::partNumber, "3180.3301"}, {&Tp::variant, "40"}}),
                       signals, true);
    EXPECT_EQ(signals.manufacturer.value(), "ACME");
    EXPECT_EQ(signals.partNumberVariant.value(), "3180.3301K40");
    EXPECT_EQ(signals.kMat.value(), "3180.3301K40");
    EXPECT_EQ(createPartNumberVariant("3180.3301", "40", false), "3180.3301.40");

    // Publishing the same type plate again signals every value again.
    setStringTypeplate(typeplateOf({{&Tp::manufacturer, "ACME"}, {&Tp::partNumber, "3180.3301"}, {&Tp::variant, "40"}}),
                       signals, true);
    // 2 * 14 = 28 entries: type plates are not compared with the previous one, unlike the counters
    // of IdentStatisticTypeplate, which signal only a change.
    EXPECT_EQ(probe.names().size(), 2 * kPublicationOrder.size());
}

TEST(StringTypeplate, IdentBecomesItsTexts)
{
    struct Case
    {
        const char* what;
        Ident ident;
        // Compared as a whole, so texts not listed have to be empty. That includes manufacturer,
        // partNumberVariant and kMat, which are filled in only at publication.
        StringTypeplate expected;
    };
    // The date packs day, month and year into 5, 4 and 7 bits: 0x5867 is 44 * 512 + 3 * 32 + 7,
    // and 1980 + 44 gives 2024-03-07. Zero is not treated as missing and becomes 1980-00-00. 102
    // is split into "01.02" and 1203 into "12.03". In the wide case the part number is cut to 32
    // bits, date, index and test instruction to 16 and the variant to 8, so 256 + 5 gives "05";
    // serial number, hwCode and readCode keep all their digits.
    const Case cases[] = {
        {"all parts", Ident{"ACB", 31801104, 0x5867, 123456, 2, 7, 102, 42, 1203},
         typeplateOf({{&Tp::name, "ACB"},
                      {&Tp::partNumber, "3180.1104"},
                      {&Tp::variant, "02"},
                      {&Tp::serialNumber, "123456"},
                      {&Tp::productDate, "2024-03-07"},
                      {&Tp::productIndex, "01.02"},
                      {&Tp::hwCode, "7"},
                      {&Tp::readCode, "42"},
                      {&Tp::testInstruction, "12.03"}})},
        {"zeros", Ident{},
         typeplateOf({{&Tp::partNumber, "0000.0000"},
                      {&Tp::variant, "00"},
                      {&Tp::serialNumber, "0"},
                      {&Tp::productDate, "1980-00-00"},
                      {&Tp::productIndex, "00.00"},
                      {&Tp::hwCode, "0"},
                      {&Tp::readCode, "0"},
                      {&Tp::testInstruction, "00.00"}})},
        {"wide numbers in full, narrow ones cut to their stored bits",
         Ident{"", (1ull << 32) + 31801104, (1ull << 16) + 0x5867, 18446744073709551615ull, 256 + 5,
               12345678901234567890ull, (1ull << 16) + 102, 99999999999ull, (1ull << 16) + 1203},
         typeplateOf({{&Tp::partNumber, "3180.1104"},
                      {&Tp::variant, "05"},
                      {&Tp::serialNumber, "18446744073709551615"},
                      {&Tp::productDate, "2024-03-07"},
                      {&Tp::productIndex, "01.02"},
                      {&Tp::hwCode, "12345678901234567890"},
                      {&Tp::readCode, "99999999999"},
                      {&Tp::testInstruction, "12.03"}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(getStringTypeplate(c.ident), c.expected);
    }

    StringTypeplateSignals signals;
    const PublicationProbe probe(signals);
    // Takes the texts of the first case through the same completion and order as a type plate
    // given as texts; variant 2 therefore appears as ".02" with its leading zero.
    setStringTypeplateIdent(cases[0].ident, signals, false);
    EXPECT_THAT(probe.names(), ElementsAreArray(kPublicationOrder));
    EXPECT_EQ(signals.partNumberVariant.value(), "3180.1104.02");
    EXPECT_EQ(signals.manufacturer.value(), "VELMORA");
}

TEST(StringTypeplate, SystemInformationGivesTheHardwareTypeplate)
{
    struct Case
    {
        const char* text;
        const char* partNumber;
        const char* variant;
    };
    // partNumber keeps the whole number, also when its last part is given as the variant. One
    // point, as in "1234.02", is not enough for a variant, so that stays empty. A missing or empty
    // number gives the texts of a zero Ident, "0000.0000" and "00". Of two lines the later one
    // counts.
    const Case cases[] = {
        {"\tSKU Number: 1234.5678.02\n", "1234.5678.02", "02"},
        {"SKU Number: 1234.02\n", "1234.02", ""},
        {"SKU Number: ABCDEF\n", "ABCDEF", ""},
        {"Manufacturer: ACME\n", "0000.0000", "00"},
        {"SKU Number: \n", "0000.0000", "00"},
        {"SKU Number: 1111.2222.01\nSKU Number: 3333.4444.09", "3333.4444.09", "09"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const StringTypeplate typeplate = getHwTypeplateFromHwString(c.text);
        EXPECT_EQ(typeplate.partNumber, c.partNumber);
        EXPECT_EQ(typeplate.variant, c.variant);
    }

    // The blank after the manufacturer is part of the test, as are the tabs: indentation before a
    // label is accepted, but what follows the label is taken up to the end of the line.
    const StringTypeplate full = getHwTypeplateFromHwString("System Information\n"
                                                            "\tManufacturer: Velmora \n"
                                                            "\tProduct Name: Server X\n"
                                                            "\tVersion: 1.3\n"
                                                            "\tSerial Number: 0815\n"
                                                            "\tSKU Number: 1234.5678.02\n");
    EXPECT_EQ(full, (typeplateOf({{&Tp::manufacturer, "Velmora "},
                                  {&Tp::name, "Server X"},
                                  {&Tp::partNumber, "1234.5678.02"},
                                  {&Tp::variant, "02"},
                                  {&Tp::serialNumber, "0815"},
                                  {&Tp::productIndex, "1.3"}})))
        << "\"Version: \" fills productIndex, never version; values are not trimmed";
}

TEST(StringTypeplate, BiosVersionWithTheMemoryRevision)
{
    const std::string bios = "BIOS Information\n\tVendor: X\n\tBIOS Revision: 5.13\n";
    // The second text is searched for a revision anywhere in it, and the first match is used:
    // R1.05, not F2.10.
    EXPECT_EQ(parseBIOSVersion(bios, "garbage R1.05 more F2.10"), "BIOS 5.13 (R1.05)");
    EXPECT_EQ(parseBIOSVersion(bios, "AB3x45 later"), "BIOS 5.13 (AB3x45)") << "the point matches any character";
    // Without a match the parentheses are left out too, whether the text is empty or just holds no
    // revision.
    EXPECT_EQ(parseBIOSVersion(bios, ""), "BIOS 5.13");
    EXPECT_EQ(parseBIOSVersion(bios, "no revision here"), "BIOS 5.13");
    // For the BIOS the last line counts, as with the SKU number above.
    EXPECT_EQ(parseBIOSVersion("BIOS Revision: 1.0\nBIOS Revision: 2.0\n", "R1.05"), "BIOS 2.0 (R1.05)");
    // The memory revision is only an addition: without a BIOS revision the result is empty, even
    // though R1.05 would match.
    EXPECT_EQ(parseBIOSVersion("Vendor: X\n", "R1.05"), "");
}
