/*
 * Holds thirteen texts, empty by default and compared member by member. StringTypeplateConverter
 * lists them by hand, so a member added only here would not reach the JSON.
 */
#pragma once

#include <string>

namespace tarvel::vop::common {

/// The type plate of a board as texts.
struct StringTypeplate
{
    std::string manufacturer;
    std::string name;
    std::string partNumber;
    std::string variant;
    std::string serialNumber;
    std::string productDate;
    std::string productIndex;
    std::string hwCode;
    std::string readCode;
    std::string testInstruction;
    std::string partNumberVariant;
    std::string kMat;
    std::string version;

    bool operator==(const StringTypeplate&) const = default;
};

} // namespace tarvel::vop::common
