// Identity and service codes between the EEPROM types and the interface types.

#include <kxtypeplate/TypeConverter.h>

#include <gtest/gtest.h>

using namespace kxeepromdata2;
using tarvel::vop::common::typeplate::ActionServiceCode;
using tarvel::vop::common::typeplate::ServiceCode;
using tarvel::vop::common::typeplate::ServiceCodeVector;

// Converts values between the EEPROM types and the interface types and compares them with
// literals. An ident passes on the raw numbers of its parts, so 1234.5678 travels as 12345678 and
// the date as its packed value. Service codes go the other way, into arrays of ten packed entries.
TEST(TypeConverter, IdentBecomesTheStoredValuesOfItsParts)
{
    external::IdentType ident;
    ident.name = "VTX930";
    ident.partNumber = types::Pair<unsigned int, 10000u>(12345678);
    ident.variant = types::Variant(7);
    ident.hwCode = 3;
    ident.productIndex = types::Pair<unsigned short, 100u>(102);
    ident.serialNumber = types::Serialnumber(123456789);
    ident.productDate = types::Date(0x5225);
    ident.readCode = 42;
    ident.testInstruction = types::Pair<unsigned short, 100u>(201);

    EXPECT_EQ(kxtypeplate::typeconverter::convert(ident),
              (tarvel::vop::common::typeplate::Ident{"VTX930", 12345678, 0x5225, 123456789, 7, 3, 102, 42, 201}));
}

TEST(TypeConverter, TenServiceCodesFillTheBlockAndAnEleventhIsOutOfRange)
{
    using Short = external::ModificationType<unsigned short, 10u>;
    using Wide = external::ModificationType<unsigned int, 10u>;
    ServiceCodeVector codes{{37, ActionServiceCode::AllLikeAction2And3}, {20000, ActionServiceCode::PartiallyExecuted}};

    const auto two = kxtypeplate::typeconverter::convert<Short>(codes);
    // The action takes the top two bits and the number the lower 14: 0xC000 for the action plus
    // 37, or 0x25, gives 0xC025.
    EXPECT_EQ(two[0].value(), 0xC025);
    // 20000 needs more than 14 bits and wraps to 3616, without spilling into the action bits.
    EXPECT_EQ(two[1].circular(), 20000u % 16384u);
    EXPECT_EQ(two[1].action(), types::Action::PartiallyExecuted);
    // Places beyond the given codes are zero.
    EXPECT_EQ(two[2].value(), 0);

    // Appends eight copies, so index 9 is the last place. ServiceCircular adds no action bits,
    // which leaves the plain 5.
    codes.resize(10, ServiceCode{5, ActionServiceCode::ServiceCircular});
    const auto ten = kxtypeplate::typeconverter::convert<Wide>(codes);
    EXPECT_EQ(ten[9].value(), 5u);

    codes.push_back({6, ActionServiceCode::ServiceCircular});
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "32-bit entries" : "16-bit entries");
        try {
            // The casts to void give both branches one type; the two conversions return different
            // ones.
            wide ? (void)kxtypeplate::typeconverter::convert<Wide>(codes)
                 : (void)kxtypeplate::typeconverter::convert<Short>(codes);
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "array::at: __n (which is 10) >= _Nm (which is 10)");
        }
    }
}
