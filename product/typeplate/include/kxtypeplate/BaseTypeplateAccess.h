#pragma once

#include <kxeepromdata2/EepromInterpreterFactory.h>
#include <kxeepromdata2/IEepromAccess.h>
#include <kxeepromdata2/IEepromInterpreter.h>
#include <kxeepromdata2/external/IdentType.h>
#include <kxeepromdata2/external/ModificationType.h>
#include <kxeepromdata2/external/StatisticsType.h>

#include <memory>

namespace kxtypeplate {

/// The standard type-plate blocks of one EEPROM window: identity (block 2),
/// modification list (block 110) and statistics (block 300).
class IBaseTypeplateAccess
{
public:
    virtual ~IBaseTypeplateAccess() = default;

    virtual kxeepromdata2::external::IdentType getIdent2() const = 0;
    virtual bool setIdent2(const kxeepromdata2::external::IdentType& ident) = 0;
    virtual kxeepromdata2::external::ModificationType<unsigned short, 10u> getModification110() const = 0;
    virtual bool setModification110(const kxeepromdata2::external::ModificationType<unsigned short, 10u>& codes) = 0;
    virtual kxeepromdata2::external::StatisticsType getStatistics() const = 0;
    virtual bool setStatistics(const kxeepromdata2::external::StatisticsType& statistics) = 0;
    /// The window's interpreter, for the other blocks; valid as long as the access.
    virtual kxeepromdata2::IEepromInterpreter& interpreter() const = 0;
};

/// Owns the interpreter of one window (the whole window is read at
/// construction) and reads and writes blocks 2, 110 and 300 as values.
/// Use from one thread at a time. Nothing is caught: getters throw the
/// interpreter's exceptions (BlockNotFoundException for a missing block,
/// InvalidEepromException when a block holds less than its record) and
/// getIdent2 also std::invalid_argument for an identity part out of range;
/// setters return false when the write fails and throw what the
/// interpreter's setData throws (MissingIdentException, ...).
class BaseTypeplateAccess : public IBaseTypeplateAccess
{
public:
    /// `access` must outlive this object.
    BaseTypeplateAccess(kxeepromdata2::IEepromAccess& access, const kxeepromdata2::EepromInterpreterFactory& factory);
    explicit BaseTypeplateAccess(kxeepromdata2::IEepromAccess& access);
    ~BaseTypeplateAccess() override;

    BaseTypeplateAccess(const BaseTypeplateAccess&) = delete;
    BaseTypeplateAccess& operator=(const BaseTypeplateAccess&) = delete;

    kxeepromdata2::external::IdentType getIdent2() const override;
    bool setIdent2(const kxeepromdata2::external::IdentType& ident) override;
    /// Element i from the 16-bit value at data bytes 2i and 2i + 1.
    kxeepromdata2::external::ModificationType<unsigned short, 10u> getModification110() const override;
    bool setModification110(const kxeepromdata2::external::ModificationType<unsigned short, 10u>& codes) override;
    kxeepromdata2::external::StatisticsType getStatistics() const override;
    bool setStatistics(const kxeepromdata2::external::StatisticsType& statistics) override;
    kxeepromdata2::IEepromInterpreter& interpreter() const override;

    static constexpr unsigned short kIdentBlock = 2;
    static constexpr unsigned short kModificationBlock = 110;
    static constexpr unsigned short kStatisticsBlock = 300;

private:
    std::unique_ptr<kxeepromdata2::IEepromInterpreter> m_interpreter;
};

} // namespace kxtypeplate
