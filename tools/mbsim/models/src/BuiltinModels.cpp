/*
 * Fills one registry with the ACB, amplifier, PAB and power-detector models and returns it as
 * read-only; each call builds a new registry, so separate calls share no registry.
 */
#include "kxmbsim/models/BuiltinModels.h"

#include "kxmbsim/models/AcbModel.h"
#include "kxmbsim/models/MainAmpModels.h"
#include "kxmbsim/models/PreAmpModels.h"
#include "kxmbsim/models/PabModel.h"
#include "kxmbsim/models/PdModels.h"

namespace kxmbsim {

std::shared_ptr<const BoardModelRegistry> builtinModels()
{
    auto registry = std::make_shared<BoardModelRegistry>();
    models::addAcbModel(*registry);
    models::addMainAmpModels(*registry);
    models::addPreAmpModels(*registry);
    models::addPabModel(*registry);
    models::addPdModels(*registry);
    return registry;
}

} // namespace kxmbsim
