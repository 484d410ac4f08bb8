/*
 * Keeps untyped object pointers in one list per type, addressed by type and index. An index from
 * add() keeps its place until clear(), because reset() only nulls a slot and never shortens the
 * list. get() and reset() tolerate an unknown type or index, while swap() throws for it.
 */
#include "tarvel/system/test/ObjectRegistry.h"

#include <utility>

namespace tarvel::system::test {

unsigned int ObjectRegistry::add(const std::type_info& type, void* object)
{
    auto& slots = m_slots[std::type_index(type)];
    slots.push_back(object);
    // The first object of a type gets 0, the next 1; nulled slots still count, so no index is
    // handed out twice before clear().
    return static_cast<unsigned int>(slots.size() - 1);
}

void* ObjectRegistry::get(const std::type_info& type, unsigned int index) const
{
    const auto found = m_slots.find(std::type_index(type));
    if (found == m_slots.end() || index >= found->second.size()) {
        return nullptr;
    }
    return found->second[index];
}

void ObjectRegistry::reset(const std::type_info& type, unsigned int index)
{
    const auto found = m_slots.find(std::type_index(type));
    if (found != m_slots.end() && index < found->second.size()) {
        found->second[index] = nullptr;
    }
}

void ObjectRegistry::swap(const std::type_info& type, unsigned int index1, unsigned int index2)
{
    // An unknown type gets an empty list here, so at() below throws for it as well.
    auto& slots = m_slots[std::type_index(type)];
    // Sequenced, so that the error names the first index past the end.
    void*& first = slots.at(index1);
    void*& second = slots.at(index2);
    std::swap(first, second);
}

// Lists that hold only nulled slots count as empty.
bool ObjectRegistry::empty() const
{
    for (const auto& [type, slots] : m_slots) {
        for (const void* object : slots) {
            if (object != nullptr) {
                return false;
            }
        }
    }
    return true;
}

void ObjectRegistry::clear()
{
    m_slots.clear();
}

} // namespace tarvel::system::test
