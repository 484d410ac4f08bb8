#pragma once

// Untyped object pointers in numbered slots per type, so that objects can be
// handed on by type. Slots of a type are numbered from 0 in the order of add.
// Pointers are not owned. Not locked.

#include <map>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace tarvel::system::test {

class ObjectRegistry
{
public:
    /// Appends `object` as a new slot of `type`; returns the slot number.
    unsigned int add(const std::type_info& type, void* object);

    /// The slot's pointer; null when the type has no slots or `index` is past
    /// the end.
    void* get(const std::type_info& type, unsigned int index) const;

    /// Sets the slot to null when it exists; the numbers of the other slots
    /// do not change.
    void reset(const std::type_info& type, unsigned int index);

    /// Exchanges two slots of `type`. Throws std::out_of_range naming the
    /// first index past the end.
    void swap(const std::type_info& type, unsigned int index1, unsigned int index2);

    /// True when no slot holds a pointer.
    bool empty() const;

    /// Removes all slots of all types.
    void clear();

private:
    std::map<std::type_index, std::vector<void*>> m_slots;
};

} // namespace tarvel::system::test
