#include <string>

#include <gtest/gtest.h>

#include "TarvelVop/converter/vtx/enums/GenerationConverter.h"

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

} // namespace
} // namespace tarvel::vop::test
