#pragma once

// JSON texts of the package's types as they travel: compact, members in the
// byte order of their names. Each row names the schema (GoldenSchemaTexts.h)
// it must satisfy.

#include <string_view>

namespace tarvel::vop::test {

/// An error entry: code 100, unit 1, device 0, generation "VTx930", empty texts.
inline constexpr std::string_view errorEntryJson =
    R"({"code":100,"description":"","details":{"device":0,"generation":"VTx930","params":"","unit":1},"type":"E"})";

/// The error entry stamped 1700000000123456789 ns since the epoch,
/// 987654321 ns since start-up, local time UTC+1.
inline constexpr std::string_view stampedEntryJson =
    R"({"timestamp":{"localTimeOffset":"+0100","sinceEpochInNs":1700000000123456789,"sinceStartUpInNs":987654321},)"
    R"("value":{"code":100,"description":"","details":{"device":0,"generation":"VTx930","params":"","unit":1},"type":"E"}})";

/// A type plate of thirteen empty texts.
inline constexpr std::string_view emptyTypeplateJson =
    R"({"hwCode":"","kMat":"","manufacturer":"","name":"","partNumber":"","partNumberVariant":"",)"
    R"("productDate":"","productIndex":"","readCode":"","serialNumber":"","testInstruction":"",)"
    R"("variant":"","version":""})";

/// One service code whose number needs more than 32 bits (2^32 + 1).
inline constexpr std::string_view serviceCodesJson = R"([{"action":"PartiallyExecuted","circular":4294967297}])";

/// One unit connection.
inline constexpr std::string_view unitConnectionsJson =
    R"([{"generation":"VTx930","hostname":"vtx-unit-1","ipAddress":"192.168.0.11","serialNumber":"100123"}])";

/// Two device configurations.
inline constexpr std::string_view deviceConfigsJson =
    R"([{"enabled":true,"noOfRfPathGroups":2,"noOfRfPaths":4},{"enabled":false,"noOfRfPathGroups":1,"noOfRfPaths":1}])";

struct GoldenJson
{
    std::string_view schema;
    std::string_view text;
};

inline constexpr GoldenJson goldenJsonTexts[] = {
    {"LogbookEntry", errorEntryJson},
    {"logbook::Entry", stampedEntryJson},
    {"logbook::Entries", "[]"},
    {"ServiceCodeVector", "[]"},
    {"VectorUnitConnection", "[]"},
    {"StringTypeplate", emptyTypeplateJson},
    {"ServiceCodeVector", serviceCodesJson},
    {"VectorUnitConnection", unitConnectionsJson},
    {"VectorDeviceConfig", deviceConfigsJson},
    {"Generation", R"("VTx930")"},
    {"ActionServiceCode", R"("AllLikeAction2And3")"},
};

} // namespace tarvel::vop::test
