// Both schema back ends against the independent JSON-Schema test suite
// (Debian package json-schema-test-suite): the draft4 folder for RapidJSON,
// the draft7 folder for valijson. The optional folders are not run.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tarvel/system/JsonUtility.h"
#include "tarvel/system/json/Validator.h"

using tarvel::system::JsonUtility;
using tarvel::system::json::SchemaVersion;
using tarvel::system::json::Validator;

namespace {

// getenv gives null for an unset variable, and then the path of the installed package is used.
std::filesystem::path suiteRoot()
{
    const char* configured = std::getenv("KX_JSON_SCHEMA_TEST_SUITE");
    return configured != nullptr ? configured : "/usr/share/json-schema-test-suite/tests";
}

// Cases we do not pass, each with its reason. Key: "<file>/<group>" for a
// whole group, "<file>/<group>/<test>" for one test, "<file>" for a file.
const std::map<std::string, std::string>& skipped(SchemaVersion version)
{
    // Static, so that the returned reference stays valid after the call.
    static const std::map<std::string, std::string> draft4 = {
        {"refRemote", "remote references: our validators never download"},
        {"ref/Recursive references between schemas", "RapidJSON does not resolve references against \"id\""},
        // RapidJSON accepts anything where a "$ref" cannot be resolved.
        {"ref/remote ref, containing refs itself", "the draft-04 meta-schema is not built in"},
        // Both groups refer to it; such a reference is refused as unresolvable
        // (it used to be taken as a schema that accepts everything).
        {"definitions", "the draft-04 meta-schema is not built in"},
    };
    static const std::map<std::string, std::string> draft7 = {
        {"refRemote", "remote references: our validators never download"},
        {"ref/Recursive references between schemas", "valijson does not resolve references against \"$id\""},
    };
    return version == SchemaVersion::draft4 ? draft4 : draft7;
}

struct SuiteFile
{
    // Selects the back end as well as the list of skipped cases.
    SchemaVersion version;
    std::filesystem::path path;
};

// GoogleTest finds this function by argument-dependent lookup and uses it to show the parameter of
// a failed test; without it the struct would be printed as raw bytes.
void PrintTo(const SuiteFile& file, std::ostream* os)
{
    *os << file.path.string();
}

std::vector<SuiteFile> suiteFiles()
{
    std::vector<SuiteFile> files;
    for (const auto& [version, folder] : {std::pair{SchemaVersion::draft4, "draft4"}, std::pair{SchemaVersion::draft7, "draft7"}}) {
        // With an error_code a missing folder gives an empty range instead of an exception. This
        // function also supplies the test parameters, before any test runs, so the missing folder
        // is left for AreInstalled to report.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(suiteRoot() / folder, error)) {
            // The iterator does not descend, and this check drops the subfolders themselves, which
            // keeps the optional cases out.
            if (entry.is_regular_file() && entry.path().extension() == ".json") {
                files.push_back({version, entry.path()});
            }
        }
    }
    // The order of directory entries is unspecified; sorting gives the tests the same order on
    // each run.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return files;
}

// A file that cannot be opened gives an empty text. That parses to null, so the isArray assertion
// in the test catches it.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class JsonSchemaSuite : public ::testing::TestWithParam<SuiteFile>
{
};

} // namespace

TEST(JsonSchemaSuiteFiles, AreInstalled)
{
    ASSERT_TRUE(std::filesystem::is_directory(suiteRoot() / "draft4"))
        << suiteRoot() << " is missing: install json-schema-test-suite (scripts/bootstrap)";
    // Counts both drafts together, so a suite that is present but nearly empty fails here.
    EXPECT_GE(suiteFiles().size(), 40u);
}

TEST_P(JsonSchemaSuite, AgreesWithEveryCase)
{
    const auto& file = GetParam();
    const std::string stem = file.path.stem().string();
    const auto& skip = skipped(file.version);
    // Keys work at three depths: "refRemote" drops a file here, "ref/remote ref, containing refs
    // itself" drops a group below, and a key with a third part would drop a single test.
    if (skip.count(stem) != 0) {
        GTEST_SKIP() << skip.at(stem);
    }

    const Json::Value groups = JsonUtility::toJsonValue(readFile(file.path));
    ASSERT_TRUE(groups.isArray()) << file.path;
    int checked = 0;
    for (const auto& group : groups) {
        const std::string groupName = stem + "/" + group["description"].asString();
        if (skip.count(groupName) != 0) {
            continue;
        }
        SCOPED_TRACE(groupName);
        const std::string schema = JsonUtility::toJsonString(group["schema"]);
        // The pointer lets the validator be built inside the try block and used after it.
        std::unique_ptr<Validator> validator;
        try {
            validator = std::make_unique<Validator>(schema, file.version);
        } catch (const std::invalid_argument& e) {
            ADD_FAILURE() << "schema " << schema << " refused: " << e.what();
            // Without a validator this group's tests cannot run, but the next group still gets its
            // turn.
            continue;
        }
        for (const auto& test : group["tests"]) {
            const std::string testName = groupName + "/" + test["description"].asString();
            if (skip.count(testName) != 0) {
                continue;
            }
            const std::string data = JsonUtility::toJsonString(test["data"]);
            // validate reports a mismatch only by throwing, so the instance counts as valid until
            // std::invalid_argument arrives. Any other exception ends the test as a failure.
            bool valid = true;
            std::string reason;
            try {
                validator->validate(data.c_str());
            } catch (const std::invalid_argument& e) {
                valid = false;
                reason = e.what();
            }
            EXPECT_EQ(valid, test["valid"].asBool())
                << testName << "\n  schema " << schema << "\n  data " << data << "\n  " << reason;
            ++checked;
        }
    }
    // A file whose cases were all skipped or absent would otherwise pass without a single
    // comparison.
    EXPECT_GT(checked, 0);
}

// Test names must be unique, and the prefix keeps files of the same name in both folders apart.
INSTANTIATE_TEST_SUITE_P(Drafts, JsonSchemaSuite, ::testing::ValuesIn(suiteFiles()), [](const auto& info) {
    std::string name = (info.param.version == SchemaVersion::draft4 ? "draft4_" : "draft7_") +
                       info.param.path.stem().string();
    for (auto& c : name) {
        // GoogleTest allows only letters, digits and underscores in a name, so a-b becomes a_b.
        // The cast is needed because isalnum is undefined for negative char values.
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
});
