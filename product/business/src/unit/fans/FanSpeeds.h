#pragma once

#include "TarvelVop/converter/vtx/enums/FreqRange.h"
#include "unit/fans/IFanSpeeds.h"

namespace businesslogic::vtx {

/// The fixed fan-speed table: one row per frequency range that has its own
/// (AB, CDE, FG) and a default row for every other range, chosen once at
/// construction. The default row stops the fans during a calibration or
/// self test but runs them at full speed in both mode-1 bands below 65 'C.
///
/// Immutable after construction; any thread. Nothing throws.
class FanSpeeds : public IFanSpeeds
{
public:
    using FreqRange = tarvel::vop::vtx::enums::FreqRange;

    /// Selects the range's row; a range without a row of its own gets the
    /// default row and an error line saying so.
    explicit FanSpeeds(FreqRange range);

    unsigned int BiasCurrentCalibrationOrSystemSelfTest() const override;
    unsigned int FanWarning() const override;
    unsigned int Mode1Between45And64Degree() const override;
    unsigned int Mode1LowerThan45Degree() const override;
    unsigned int Mode1HigherThan65Degree() const override;
    unsigned int Mode2Between40And43Degree() const override;
    unsigned int Mode2Between60And64Degree() const override;
    unsigned int Mode2LowerThan40Degree() const override;
    unsigned int Mode2HigherThan65Degree() const override;
    unsigned int OpenInterlock() const override;

private:
    unsigned int _value(unsigned int column) const;

    FreqRange m_range;
    unsigned int m_row;
};

} // namespace businesslogic::vtx
