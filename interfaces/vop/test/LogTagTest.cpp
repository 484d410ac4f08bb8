#include <string>

#include <gtest/gtest.h>

#include "TarvelVop/converter/vtx/enums/GenerationConverter.h"
#include "TarvelVop/function/vtx/functions/LimitCurrGetSig.h"
#include "TarvelVop/interface/vtx/business/RequiredUnitInterface.h"
#include "tarvel/commframework/Transporters.h"
#include "tarvel/system/ProtectedRun.h"

#include "LogCapture.h"
#include "LogTagProbe.h"

namespace tarvel::vop::test {
namespace {

// The probe library and this program compile the same inline converter with
// different tags; unless each object keeps its own copy, one of them logs
// with the other's tag.
TEST(EnumerationErrorRecord, CarriesTheTagOfTheObjectThatDecodes)
{
    LogCapture logging;

    EXPECT_TRUE(probeRefusesGeneration("fromLibrary"));
    using Decode = vtx::enums::Generation (*)(const Json::Value&);
    static Decode volatile decode = &vtx::enums::GenerationConverter::fromJsonToVal;
    EXPECT_THROW(decode(Json::Value("fromProgram")), tarvel::system::LogicError);

    const std::string output = logging.output();
    EXPECT_NE(output.find("libVopLogTagProbe: No valid conversion to enum for value fromLibrary"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("TarvelVopTest: No valid conversion to enum for value fromProgram"),
              std::string::npos)
        << output;
}

// The codecs are compiled once, into an area library that the probe library
// and this program each link: each record still carries the tag of the
// deliverable whose copy decoded.
TEST(EnumerationErrorRecord, ThroughAnAreaLibraryCarriesTheTagOfTheDeliverable)
{
    LogCapture logging;

    EXPECT_TRUE(probeCodecRefusesSelector("fromLibraryCodec"));
    Json::Value args(Json::objectValue);
    args["valueName"] = "fromProgramCodec";
    EXPECT_THROW(vtx::functions::LimitCurrGetSig::call(nullptr, args), tarvel::system::LogicError);

    const std::string output = logging.output();
    EXPECT_NE(output.find("libVopLogTagProbe: No valid conversion to enum for value fromLibraryCodec"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("TarvelVopTest: No valid conversion to enum for value fromProgramCodec"),
              std::string::npos)
        << output;
    EXPECT_EQ(logging.count(refusalText), 2u) << output;
}

// The node templates over the package's converters are built once, in the
// area libraries, which the probe library and this program each link: a
// node read decoding an unknown text still logs with the tag of the
// deliverable whose copy ran.
TEST(EnumerationErrorRecord, ThroughANodeOfAnAreaLibraryCarriesTheTagOfTheDeliverable)
{
    const auto transport =
        commframework::createTransporter(commframework::Transporters::memorySynchronous, system::protectedRun, 1);
    LogCapture logging;

    EXPECT_TRUE(probeNodeRefusesUnitType(transport, "fromLibraryNode"));
    {
        zol::ProvidedValueNode<zol::StringConverter> writer(
            transport->createTransportContext("127.0.0.1"), "program:unit:type",
            R"({"accessNodeType": {}, "permissions": {"read": [], "write": []}, "readOnly": false, "store": false})",
            false);
        writer.write("fromProgramNode");
        vtx::business::RequiredUnitInterface unit(transport, "program:unit");
        EXPECT_THROW(unit.type->read(), tarvel::system::LogicError);
    }

    const std::string output = logging.output();
    EXPECT_NE(output.find("libVopLogTagProbe: No valid conversion to enum for value fromLibraryNode"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("TarvelVopTest: No valid conversion to enum for value fromProgramNode"), std::string::npos)
        << output;
    EXPECT_EQ(logging.count(refusalText), 2u) << output;
}

} // namespace
} // namespace tarvel::vop::test
