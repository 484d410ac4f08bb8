/*
 * Fills a new registry with the ACB, MainAmp and PreAmp models and returns it read-only; each call
 * builds another one.
 */
#include "BuiltinModels.h"

#include "kxmbsim/models/AcbModel.h"
#include "kxmbsim/models/MainAmpModels.h"
#include "kxmbsim/models/PreAmpModels.h"

namespace kxmbsim {

std::shared_ptr<const BoardModelRegistry> builtinModels()
{
    auto registry = std::make_shared<BoardModelRegistry>();
    models::addAcbModel(*registry);
    models::addMainAmpModels(*registry);
    models::addPreAmpModels(*registry);
    return registry;
}

} // namespace kxmbsim
