// Packed identity, statistics and service records and their converters.

#include <kxeepromdata2/converter/TypeConverters.h>

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

using namespace kxeepromdata2;
using namespace kxeepromdata2::converter;
using kxeepromdata2::external::IdentType;

namespace {

// The identity tests below start from this record and change their own copy. The expected bytes
// and the expected stream text are written out from these values, so a change here must be carried
// into both.
IdentType sampleIdent()
{
    IdentType ident;
    ident.alignment = Alignment::Bit32;
    ident.eepromsize = 256;
    ident.partNumber = types::Pair<unsigned int, 10000u>(12345678);
    ident.variant = types::Variant(7);
    ident.hwCode = 3;
    ident.productIndex = types::Pair<unsigned short, 100u>(static_cast<unsigned short>(102));
    ident.serialNumber = types::Serialnumber(123456);
    // 0x5225 is (41 << 9) | (1 << 5) | 5: year 1980 + 41, month 1, day 5, hence 2021-01-05 in the
    // stream test.
    ident.productDate = types::Date(static_cast<unsigned short>(0x5225));
    ident.readCode = 42;
    ident.testInstruction = types::Pair<unsigned short, 100u>(static_cast<unsigned short>(201));
    ident.name = "VTX930";
    return ident;
}

// Copies the object representation, with sizeof covering the whole struct. Padding between fields
// would therefore lengthen the vector and break the comparison with the 38 expected bytes.
std::vector<std::uint8_t> bytesOf(const PackedIdent& packed)
{
    std::vector<std::uint8_t> bytes(sizeof(packed));
    std::memcpy(bytes.data(), &packed, sizeof(packed));
    return bytes;
}

} // namespace

TEST(IdentConverter, PacksTheFieldsAtTheirOffsets)
{
    const auto bytes = bytesOf(IdentConverter::convert(sampleIdent()));
    // The same record the image tool writes for tools/eepromimage/examples/device.json.
    const std::vector<std::uint8_t> expected{
        0x20, 0x00,                   // alignment
        0x00, 0x01, 0x00, 0x00,       // eeprom size
        0x4e, 0x61, 0xbc, 0x00,       // part number 12345678
        0x07,                         // variant
        0x03,                         // hw code
        0x66, 0x00,                   // product index 102
        0x40, 0xe2, 0x01, 0x00,       // serial number
        0x25, 0x52,                   // date
        0x2a, 0x00,                   // read code
        0xc9, 0x00,                   // test instruction 201
        'V', 'T', 'X', '9', '3', '0', 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(bytes, expected);
    // The argument type selects packing or unpacking. The round trip gives back an equal record
    // because the sample values fit their packed fields; wider values lose their upper bits, as
    // the next test shows.
    EXPECT_EQ(IdentConverter::convert(IdentConverter::convert(sampleIdent())), sampleIdent());
}

TEST(IdentConverter, CutsWideFieldsAndNamesThatDoNotFit)
{
    IdentType ident = sampleIdent();
    ident.hwCode = 0x1FF;
    ident.readCode = 0x12345;
    ident.name = "ABCDEFGHIJKLM"; // 13 characters and the terminating zero fit
    PackedIdent packed = IdentConverter::convert(ident);
    EXPECT_EQ(packed.hwCode, 0xFF);
    EXPECT_EQ(packed.readCode, 0x2345);
    // The explicit length of 14 keeps the terminating zero in the comparison; a string built from
    // the bare literal would end before it.
    EXPECT_EQ(std::string(packed.name, 14), std::string("ABCDEFGHIJKLM\0", 14));

    ident.name = "ABCDEFGHIJKLMN"; // 14 characters: no name at all
    packed = IdentConverter::convert(ident);
    // A name that is too long is dropped, not shortened, so even the first 13 characters must be
    // absent.
    EXPECT_EQ(std::string(packed.name, 14), std::string(14, '\0'));

    // Fills the field without a terminating zero. Unpacking must stop by itself after 13
    // characters instead of reading on into whatever follows the field.
    std::memset(packed.name, 'x', sizeof(packed.name));
    EXPECT_EQ(IdentConverter::convert(packed).name, std::string(13, 'x'));
}

TEST(IdentConverter, UnpackingRejectsPartsOutOfRangeInOrder)
{
    struct Case
    {
        const char* name;
        // The damage is done to the packed record because the value types refuse such numbers on
        // construction: Variant(100) would already throw before anything could be unpacked.
        void (*damage)(PackedIdent&);
        std::string message;
    };
    // The last case breaks two fields at once. The message names the part number, which fixes that
    // it is checked before the variant.
    const Case cases[] = {
        {"part number", [](PackedIdent& p) { p.partNumber = 100000000; }, "value '100000000' must be <= 99999999"},
        {"product index", [](PackedIdent& p) { p.productIndex = 10000; }, "value '10000' must be <= 9999"},
        {"serial number", [](PackedIdent& p) { p.serialNumber = 1000000000; }, "serial number must be <= 999999999!"},
        {"test instruction", [](PackedIdent& p) { p.testInstruction = 10001; }, "value '10001' must be <= 9999"},
        {"variant", [](PackedIdent& p) { p.variant = 100; }, "variant must be <= 99!"},
        {"part number before variant",
         [](PackedIdent& p) {
             p.variant = 100;
             p.partNumber = 100000000;
         },
         "value '100000000' must be <= 99999999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Packed anew for each case, so damage from an earlier case cannot trigger the exception
        // of a later one.
        PackedIdent packed = IdentConverter::convert(sampleIdent());
        c.damage(packed);
        try {
            IdentConverter::convert(packed);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

TEST(IdentConverter, StreamsEveryField)
{
    std::ostringstream out;
    out << sampleIdent();
    EXPECT_EQ(out.str(), "alignment: 32Bit - eepromsize: 256 - name: VTX930 - partNumber: 1234.5678 - productDate: "
                         "2021-01-05 - serialNumber: 123456 - variant: 07 - hwCode: 3 - productIndex: 01.02 - "
                         "readCode: 42 - testInstruction: 02.01");
    IdentType other = sampleIdent();
    other.alignment = static_cast<Alignment>(7);
    std::ostringstream odd;
    odd << other;
    // The first 16 characters are exactly "alignment: 32Bit": the value 7 is written like Bit32.
    EXPECT_EQ(odd.str().substr(0, 16), "alignment: 32Bit");
    other.alignment = Alignment::Bit16;
    EXPECT_FALSE(other == sampleIdent());
}

TEST(StatisticsConverter, IsTheOpHoursValue)
{
    const external::StatisticsType statistics{types::OpHours(1234, 56)};
    const PackedStatistics packed = StatisticsConverter::convert(statistics);
    // Hours fill the low 18 bits and cycles start at bit 18, so the word is 56 * 262144 + 1234 =
    // 14681298.
    EXPECT_EQ(packed.opHours, 1234u | (56u << 18));
    EXPECT_EQ(StatisticsConverter::convert(packed), statistics);
}

TEST(ServiceConverter, PacksSixCharactersAndSixteenBitNumbers)
{
    external::ServiceType service;
    service.text = "ABCDEFGH";
    service.date = types::Date(static_cast<unsigned short>(0x5225));
    service.opHours = types::OpHours(10, 2);
    service.value1 = 0x12345;
    service.value2 = 7;
    const PackedService packed = ServiceConverter::convert(service);
    // A full text field has no terminating zero, so the length must be given. Unlike the identity
    // name, a text that is too long is cut, here from eight characters to six.
    EXPECT_EQ(std::string(packed.text, 6), "ABCDEF");
    EXPECT_EQ(packed.value1, 0x2345);

    const external::ServiceType back = ServiceConverter::convert(packed);
    EXPECT_EQ(back.text, "ABCDEF");
    EXPECT_EQ(back.date.toString(), "2021-01-05");
    EXPECT_EQ(back.opHours.toString(), "10/2");
    EXPECT_EQ(back.value1, 0x2345u);
    EXPECT_EQ(back.value2, 7u);

    PackedService shortText = packed;
    // Zeros after the text are padding: unpacking ends at the first one and returns two
    // characters, not six.
    std::memcpy(shortText.text, "AB\0\0\0\0", 6);
    EXPECT_EQ(ServiceConverter::convert(shortText).text, "AB");

    service.text = "ABC";
    // Packing does not fill up a text of three characters; it throws std::out_of_range.
    EXPECT_THROW(ServiceConverter::convert(service), std::out_of_range);
}
