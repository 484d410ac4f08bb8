/*
 * Links the type plate values and setters of the program to the nodes of the provided interfaces.
 * Values flow outward: each signal is connected to its node, and the larger plates build on the
 * smaller ones, ident first, then statistics, then service codes. Requests flow inward:
 * typeplateSetter publishes callables that run the setters of the given bundle and return their
 * result to the node.
 */
#include "kxtypeplate/Connector.h"

#include "TypeplateLog.h"

#include <TarvelVop/interface/common/typeplate/ProvidedIdentInterface.h>
#include <TarvelVop/interface/common/typeplate/ProvidedIdentSetInterface.h>
#include <TarvelVop/interface/common/typeplate/ProvidedModificationInterface.h>
#include <TarvelVop/interface/common/typeplate/ProvidedStatisticsInterface.h>
#include <kxtypeplate/ProvidedSoftwareInterface.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace kxtypeplate {

namespace {

/// The node calls with the text by value.
std::function<bool(std::string)> byValue(SetIdent::TextSetter setter)
{
    // The setter is copied into the callable, so the node does not depend on the bundle's
    // lifetime. Whatever the setter itself refers to must still live when the node calls it.
    return [setter = std::move(setter)](std::string text) { return setter(text); };
}

} // namespace

void Connector::swTypeplate(StringTypeplateSignals& signals, SoftwareInterface& software, bool writeNow)
{
    connect(signals.name, *software.name, writeNow);
    connect(signals.manufacturer, *software.manufacturer, writeNow);
    connect(signals.partNumber, *software.partNumber, writeNow);
    connect(signals.productDate, *software.productDate, writeNow);
    connect(signals.version, *software.version, writeNow);
}

void Connector::stringTypeplate(StringTypeplateSignals& signals, IdentInterface& ident, bool writeNow)
{
    // With writeNow the nodes are written in this order: readers of the
    // interface rely on it (the whole type plate comes before readCode).
    connect(signals.name, *ident.name, writeNow);
    connect(signals.manufacturer, *ident.manufacturer, writeNow);
    connect(signals.partNumber, *ident.partNumber, writeNow);
    connect(signals.serialNumber, *ident.serialNumber, writeNow);
    connect(signals.productDate, *ident.productDate, writeNow);
    connect(signals.variant, *ident.variant, writeNow);
    connect(signals.productIndex, *ident.productIndex, writeNow);
    connect(signals.stringTypeplate, *ident.completeTypeplate, writeNow);
    connect(signals.readCode, *ident.readCode, writeNow);
    connect(signals.testInstruction, *ident.testInstruction, writeNow);
    connect(signals.partNumberVariant, *ident.partNumberVariant, writeNow);
    connect(signals.kMat, *ident.kMat, writeNow);
    connect(signals.hwCode, *ident.hwCode, writeNow);
    connect(signals.version, *ident.version, writeNow);
}

void Connector::identStatTypeplate(IdentStatisticTypeplate& typeplate, IdentInterface& ident,
                                   StatisticsInterface& statistics, bool writeNow)
{
    // The ident goes first and the two statistics values last, so the write order kept in
    // stringTypeplate also holds for the plates built on it.
    stringTypeplate(typeplate.signals, ident, writeNow);
    connect(typeplate.operatingHours, *statistics.operationalHours, writeNow);
    connect(typeplate.powerUpCycles, *statistics.powerUpCycles, writeNow);
}

void Connector::identStatTypeplate(IdentStatisticTypeplate& typeplate, IdentInterface& ident,
                                   StatisticsInterface& statistics, ModificationInterface& modification,
                                   bool writeNow)
{
    // Reuses the overload without service codes, so a type plate with modifications differs only
    // in the one connection that follows.
    identStatTypeplate(typeplate, ident, statistics, writeNow);
    connect(typeplate.modification, *modification.serviceCodes, writeNow);
}

void Connector::typeplateSetter(const SetIdentModification& setter, IdentSetInterface& set,
                                ModificationInterface& modification)
{
    const SetIdent& ident = setter.setIdent;
    // byValue takes a copy at this moment: the bundle must be filled before, and a setter assigned
    // to it later does not reach the node.
    publish(*set.setHwCode, byValue(ident.setHwCode));
    publish(*set.setName, byValue(ident.setName));
    publish(*set.setPartNumber, byValue(ident.setPartNumber));
    publish(*set.setProductDate, byValue(ident.setProductDate));
    publish(*set.setProductIndex, byValue(ident.setProductIndex));
    publish(*set.setReadCode, byValue(ident.setReadCode));
    publish(*set.setSerialNumber, byValue(ident.setSerialNumber));
    publish(*set.setTestInstruction, byValue(ident.setTestInstruction));
    publish(*set.setVariant, byValue(ident.setVariant));
    // The text setters and store are separate requests: with the EEPROM type plates a text changes
    // only the ident in memory until store writes it.
    publish(*set.store, ident.store);
    publish(*modification.serviceCodeSet,
            [setServiceCode = setter.setModification.setServiceCode](
                std::uint64_t index, tarvel::vop::common::typeplate::ServiceCode code) {
                // Cut to 32 bits, a huge index would name a valid entry.
                if (index > std::numeric_limits<unsigned int>::max()) {
                    // 2^32, for example, would be cut to 0 and overwrite the first service code.
                    KXTYPEPLATE_LOG(error, "Index for modification is out of range: " << index);
                    return false;
                }
                // Smaller indexes beyond the table, such as 10, pass the check above; the EEPROM
                // type plate's setter refuses them.
                return setServiceCode(static_cast<unsigned int>(index), code);
            });
}

} // namespace kxtypeplate
