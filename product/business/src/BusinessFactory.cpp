/*
 * Builds the process's business object and hands its ownership to the caller.
 */
#include "BusinessFactory.h"

#include "Business.h"

namespace businesslogic::vtx {

std::unique_ptr<IBusiness> BusinessFactory::create() const
{
    return std::make_unique<Business>();
}

} // namespace businesslogic::vtx
