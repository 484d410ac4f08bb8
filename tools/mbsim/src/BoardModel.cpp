/*
 * Keeps one factory for each pair of board class and hardware type, and makes a board's model by
 * looking up its pair.
 */
#include "kxmbsim/BoardModel.h"

#include "tarvel/system/Exception.h"

namespace kxmbsim {

void BoardModelRegistry::add(unsigned major, unsigned hwType, Factory factory)
{
    if (!factory) {
        TARVEL_THROW(tarvel::system::LogicError, "a board model needs a factory");
    }
    // emplace() leaves an existing entry alone, so after the throw the first model is still
    // registered.
    if (!m_factories.emplace(std::make_pair(major, hwType), std::move(factory)).second) {
        TARVEL_THROW(tarvel::system::LogicError, "board class " + std::to_string(major) + " type " +
                                                     std::to_string(hwType) + " has a model already");
    }
}

std::unique_ptr<IBoardModel> BoardModelRegistry::create(const BoardSlot& slot, unsigned hwType) const
{
    const auto found = m_factories.find({slot.major, hwType});
    if (found == m_factories.end()) {
        // A board without a model is no error here; the caller must check for null.
        return nullptr;
    }
    return found->second(slot, hwType);
}

} // namespace kxmbsim
