// The login information document under a sandbox root.

#include "EepromImageTool.h"

#include <kx/testing/SandboxRoot.h>
#include <kxtypeplate/LoginInfo.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

using kxeepromdata2::test::CapturedLog;
using kxtypeplate::LoginInfo;
using ::testing::HasSubstr;

namespace {

// The manufacturer is set to a text that the expected document lacks, so a document that took over
// the whole type plate would fail the comparison.
tarvel::vop::common::StringTypeplate software(const std::string& partNumber)
{
    tarvel::vop::common::StringTypeplate plate;
    plate.name = "VTx Firmware";
    plate.partNumber = partNumber;
    plate.productDate = "2024-03-07";
    plate.version = "1.2.3";
    plate.manufacturer = "not in the document";
    return plate;
}

// The whole file is compared as text, so the order of the members, the indentation by three blanks
// and the final newline belong to the expectation. Members stand in alphabetical order on both
// levels.
std::string document(const std::string& hwPart, const std::string& hwSerial, const std::string& swPart)
{
    return "{\n"
           "   \"applicationName\" : \"VTA930\",\n"
           "   \"deviceCategory\" : \"Power Stage Unit\",\n"
           "   \"hwTypeplate\" : {\n"
           "      \"partNumber\" : \"" + hwPart + "\",\n"
           "      \"serialNumber\" : \"" + hwSerial + "\"\n"
           "   },\n"
           "   \"swTypeplate\" : {\n"
           "      \"name\" : \"VTx Firmware\",\n"
           "      \"partNumber\" : \"" + swPart + "\",\n"
           "      \"productDate\" : \"2024-03-07\",\n"
           "      \"version\" : \"1.2.3\"\n"
           "   }\n"
           "}\n";
}

class LoginInfoTest : public ::testing::Test
{
protected:
    // LoginInfo does not create the directory of its file, so /run has to be there before the
    // first write.
    LoginInfoTest() { std::filesystem::create_directories(m_sandbox.inside("/run")); }

    bool fileExists() const { return std::filesystem::exists(m_sandbox.inside("/run/login-info.json")); }
    std::string file() const { return m_sandbox.readFile("/run/login-info.json"); }

    CapturedLog m_log;
    kx::testing::SandboxRoot m_sandbox;
    LoginInfo m_info{"VTA930", "Power Stage Unit"};
};

} // namespace

TEST_F(LoginInfoTest, WrittenOnceBothPartNumbersAreKnownThenOnEveryCall)
{
    EXPECT_EQ(m_info.getFilePath(), "/run/login-info.json");
    // The hardware part number is still empty, so the software type plate is only remembered and
    // no file appears.
    m_info.setSWTypeplate(software("5000.0001"));
    EXPECT_FALSE(fileExists());

    m_info.setHWTypeplate("123456", "1234.5678");
    EXPECT_EQ(file(), document("1234.5678", "123456", "5000.0001"));

    // The part number stays and only the serial number differs, which is enough for the file to be
    // written anew. The software part comes from the earlier call.
    m_info.setHWTypeplate("654321", "1234.5678");
    EXPECT_EQ(file(), document("1234.5678", "654321", "5000.0001"));
    m_info.setSWTypeplate(software("5000.0002"));
    EXPECT_EQ(file(), document("1234.5678", "654321", "5000.0002"));
}

TEST_F(LoginInfoTest, HardwareFirstWaitsForTheSoftwarePartNumber)
{
    // A serial number alone does not count as a known type plate: with the hardware part number
    // empty, even the software type plate that follows triggers no write. The call that brings the
    // missing part number does.
    m_info.setHWTypeplate("123456", "");
    m_info.setSWTypeplate(software("5000.0001"));
    EXPECT_FALSE(fileExists());
    m_info.setHWTypeplate("123456", "1234.5678");
    EXPECT_EQ(file(), document("1234.5678", "123456", "5000.0001"));
}

TEST_F(LoginInfoTest, EmptyValuesAreStillMembers)
{
    // createJson has no condition on the part numbers, unlike the writing done by the setters.
    // Unset values become empty strings and are not left out, so a reader finds the same members
    // in every document.
    EXPECT_EQ(LoginInfo("", "").createJson(),
              "{\n   \"applicationName\" : \"\",\n   \"deviceCategory\" : \"\",\n   \"hwTypeplate\" : {\n"
              "      \"partNumber\" : \"\",\n      \"serialNumber\" : \"\"\n   },\n   \"swTypeplate\" : {\n"
              "      \"name\" : \"\",\n      \"partNumber\" : \"\",\n      \"productDate\" : \"\",\n"
              "      \"version\" : \"\"\n   }\n}\n");
}

TEST_F(LoginInfoTest, AnUnwritableFileIsReported)
{
    // remove deletes a directory only while it is empty, so this has to come before anything is
    // written to /run.
    std::filesystem::remove(m_sandbox.inside("/run"));
    // Failure is reported by the return value and the log, not by an exception.
    EXPECT_FALSE(m_info.writeToFile("/run/login-info.json", "{}"));
    EXPECT_THAT(m_log.output(), HasSubstr("Can not write config file '/run/login-info.json'"));
    // This call still lacks the hardware part number; the one after it completes the pair and runs
    // into the failing write.
    m_info.setSWTypeplate(software("5000.0001"));
    m_info.setHWTypeplate("123456", "1234.5678"); // logs, throws nothing
    EXPECT_FALSE(fileExists());
}
