#pragma once

#include "kxeepromdata2/types/OpHours.h"

namespace kxeepromdata2::external {

/// The unpacked statistic block 300.
struct StatisticsType
{
    types::OpHours opHours;

    friend bool operator==(const StatisticsType&, const StatisticsType&) = default;
};

} // namespace kxeepromdata2::external
