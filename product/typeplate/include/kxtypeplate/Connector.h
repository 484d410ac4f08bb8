#pragma once

#include <kxtypeplate/IdentStatisticTypeplate.h>
#include <kxtypeplate/SetIdentModification.h>
#include <kxtypeplate/StringTypeplateSignals.h>
#include <tarvel/zol/app/Adapter.h>

namespace tarvel::vop::common::typeplate {
class ProvidedIdentInterface;
class ProvidedIdentSetInterface;
class ProvidedModificationInterface;
class ProvidedSoftwareInterface;
class ProvidedStatisticsInterface;
} // namespace tarvel::vop::common::typeplate

namespace kxtypeplate {

/// Ties type plates to their provided interfaces: every change of a value
/// is written to its node, every call of a set-function node reaches its
/// setter and answers the setter's boolean. Destroying the connector
/// disconnects every value and unpublishes every function node, the newest
/// first. Build it after the interfaces and destroy it before them; the
/// type plates and setter bundles must outlive it.
///
/// With `writeNow` the present values are written during the call (the
/// framework's failures propagate, nothing of that value stays connected);
/// without it a node gets its first value with the next assignment.
///
/// Threads: build, connect and destroy on one thread. Node writes run on
/// the thread that assigns a value, setters on the framework's workers.
class Connector : public tarvel::zol::app::Adapter
{
public:
    using SoftwareInterface = tarvel::vop::common::typeplate::ProvidedSoftwareInterface;
    using IdentInterface = tarvel::vop::common::typeplate::ProvidedIdentInterface;
    using IdentSetInterface = tarvel::vop::common::typeplate::ProvidedIdentSetInterface;
    using StatisticsInterface = tarvel::vop::common::typeplate::ProvidedStatisticsInterface;
    using ModificationInterface = tarvel::vop::common::typeplate::ProvidedModificationInterface;

    /// name, manufacturer, partNumber, productDate and version.
    void swTypeplate(StringTypeplateSignals& signals, SoftwareInterface& software, bool writeNow);

    /// The thirteen texts and the whole type plate (completeTypeplate).
    void stringTypeplate(StringTypeplateSignals& signals, IdentInterface& ident, bool writeNow);

    /// stringTypeplate of the texts, then operationalHours and powerUpCycles.
    void identStatTypeplate(IdentStatisticTypeplate& typeplate, IdentInterface& ident,
                            StatisticsInterface& statistics, bool writeNow);
    /// The same, then the service codes (serviceCodes).
    void identStatTypeplate(IdentStatisticTypeplate& typeplate, IdentInterface& ident,
                            StatisticsInterface& statistics, ModificationInterface& modification, bool writeNow);

    /// Publishes copies of the setters: the nine text setters and store on
    /// the set interface, setServiceCode as serviceCodeSet (an index above
    /// 4294967295 answers false without calling it). An empty setter fails
    /// every call of its node.
    void typeplateSetter(const SetIdentModification& setter, IdentSetInterface& set,
                         ModificationInterface& modification);
};

} // namespace kxtypeplate
