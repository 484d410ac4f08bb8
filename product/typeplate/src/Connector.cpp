#include "kxtypeplate/Connector.h"

#include <kxtypeplate/ProvidedSoftwareInterface.h>

namespace kxtypeplate {

void Connector::swTypeplate(StringTypeplateSignals& signals, SoftwareInterface& software, bool writeNow)
{
    connect(signals.name, *software.name, writeNow);
    connect(signals.manufacturer, *software.manufacturer, writeNow);
    connect(signals.partNumber, *software.partNumber, writeNow);
    connect(signals.productDate, *software.productDate, writeNow);
    connect(signals.version, *software.version, writeNow);
}

} // namespace kxtypeplate
