#pragma once

namespace businesslogic::vtx {

/// The fan speeds, in percent (0 stopped, 100 full speed), that the fan
/// control of the new module generation uses in each situation. The band
/// limits and their hysteresis belong to the fans manager; the operation
/// names keep the table's wording although its bands end at 44 and 65 'C.
///
/// Immutable; any thread.
class IFanSpeeds
{
public:
    virtual ~IFanSpeeds() = default;

    /// The RF operate state is bias-current calibration or self test.
    virtual unsigned int BiasCurrentCalibrationOrSystemSelfTest() const = 0;
    /// A fan was reported defective while RF is on.
    virtual unsigned int FanWarning() const = 0;
    /// Mode 1, highest temperature at least 45 'C and below 65 'C.
    virtual unsigned int Mode1Between45And64Degree() const = 0;
    /// Mode 1, highest temperature below 45 'C.
    virtual unsigned int Mode1LowerThan45Degree() const = 0;
    /// Mode 1, highest temperature at least 65 'C.
    virtual unsigned int Mode1HigherThan65Degree() const = 0;
    /// Mode 2, the lower hysteresis band (while the fans are off).
    virtual unsigned int Mode2Between40And43Degree() const = 0;
    /// Mode 2, the upper hysteresis band (while the fans are at full speed).
    virtual unsigned int Mode2Between60And64Degree() const = 0;
    /// Mode 2, highest temperature below 40 'C.
    virtual unsigned int Mode2LowerThan40Degree() const = 0;
    /// Mode 2, highest temperature at least 65 'C.
    virtual unsigned int Mode2HigherThan65Degree() const = 0;
    /// The interlock is open.
    virtual unsigned int OpenInterlock() const = 0;
};

} // namespace businesslogic::vtx
