/*
 * Builds the PAB boards from one table of typeplate defaults. The public create methods only
 * choose the type; _create looks up its defaults and passes both to createPab, which assembles the
 * parts. A further kind needs a table row as well as a create method, since defaults throws for a
 * type without one.
 */
#include "pab/PabFactory.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "pab/PabLambda.h"
#include "pab/PabLambdaIn.h"
#include "pab/PabLambdaOut.h"
#include "pab/TypePlatePab.h"

namespace businesslogic::vtx::hw {

using tarvel::vop::vtx::enums::PabType;

namespace {

struct PabRow
{
    PabType type;
    DefaultTpValues defaults;
};

// The one table of the PAB kinds that are built.
constexpr unsigned int kVariant = 2;
// Keep the array size equal to the number of rows: a larger size compiles but adds
// value-initialised rows that the search in defaults could match.
const std::array<PabRow, 3> kPabTable{{
    {PabType::lambda, {41206840, "TypePlatePabLambda", true, kVariant}},
    {PabType::lambda4Hu, {41206720, "TypePlatePabLambda4Hu", true, kVariant}},
    {PabType::meanwell4Hu, {41206690, "TypePlatePabMeanwell4Hu", true, kVariant}},
}};

} // namespace

PabFactory::PabFactory(IUBlaze& ublaze, IServiceLogger& serviceLogger)
    : m_ublaze(ublaze), m_serviceLogger(serviceLogger)
{
}

const DefaultTpValues& PabFactory::defaults(PabType type)
{
    const auto found =
        std::find_if(kPabTable.begin(), kPabTable.end(), [&](const PabRow& row) { return row.type == type; });
    if (found == kPabTable.end()) {
        throw std::out_of_range("no PAB defaults for this type");
    }
    // The reference stays valid after the call because the table has static storage.
    return found->defaults;
}

std::unique_ptr<IPabLambda> PabFactory::createPabLambda(const BusModule& address) const
{
    return _create(address, PabType::lambda);
}

std::unique_ptr<IPabLambda> PabFactory::createPabLambda4Hu(const BusModule& address) const
{
    return _create(address, PabType::lambda4Hu);
}

std::unique_ptr<IPabLambda> PabFactory::createPabMeanwell4Hu(const BusModule& address) const
{
    return _create(address, PabType::meanwell4Hu);
}

std::unique_ptr<IPabLambda> PabFactory::_create(const BusModule& address, PabType type) const
{
    // The three kinds share these classes and differ only in type and defaults. An unlisted type
    // throws while the arguments are evaluated, before any part is built.
    return createPab<PabLambda, TypePlatePab, PabLambdaIn, PabLambdaOut>(address, type, m_serviceLogger, m_ublaze,
                                                                         defaults(type));
}

} // namespace businesslogic::vtx::hw
