/*
 * Names the TR640 type plate for its base class and passes an identity's serial and part number,
 * as text, to the login information.
 */
#include "kxtypeplate/trx/TypeplateTrx.h"

#include <kxtypeplate/StringTypeplateFunctions.h>

namespace kxtypeplate::trx {

TypeplateTrx::TypeplateTrx() : Typeplate("TR640", "Relay Booster") {}

TypeplateTrx::~TypeplateTrx() = default;

void TypeplateTrx::setLoginInfo(const tarvel::vop::common::typeplate::Ident& ident)
{
    const auto texts = getStringTypeplate(ident);
    setHwLoginInfos(texts.serialNumber, texts.partNumber);
}

} // namespace kxtypeplate::trx
