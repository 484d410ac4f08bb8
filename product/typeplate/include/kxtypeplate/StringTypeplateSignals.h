#pragma once

#include <TarvelVop/converter/common/StringTypeplate.h>
#include <tarvel/system/Signals.h>

#include <string>

namespace kxtypeplate {

/// One type plate as observable texts. Every assignment signals, also of an
/// equal text, so a publication always reaches every node again.
///
/// Threads: any; each value takes its own locks and runs its slots on the
/// assigning thread (a slot must not assign the value that calls it).
struct StringTypeplateSignals
{
    using Text = tarvel::system::signals::Value<std::string, tarvel::system::signals::AssignAlways>;

    Text name;
    Text manufacturer;
    Text partNumber;
    Text serialNumber;
    Text productDate;
    Text version;
    Text variant;
    Text productIndex;
    Text readCode;
    Text testInstruction;
    Text hwCode;
    Text kMat;
    Text partNumberVariant;
    /// All thirteen texts at once; assigned after the single texts.
    tarvel::system::signals::Value<tarvel::vop::common::StringTypeplate, tarvel::system::signals::AssignAlways>
        stringTypeplate;
};

} // namespace kxtypeplate
