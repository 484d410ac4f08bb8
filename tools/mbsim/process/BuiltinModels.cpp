#include "BuiltinModels.h"

#include "kxmbsim/models/AcbModel.h"
#include "kxmbsim/models/MainAmpModels.h"

namespace kxmbsim {

std::shared_ptr<const BoardModelRegistry> builtinModels()
{
    auto registry = std::make_shared<BoardModelRegistry>();
    models::addAcbModel(*registry);
    models::addMainAmpModels(*registry);
    return registry;
}

} // namespace kxmbsim
