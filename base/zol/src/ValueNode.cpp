#include "tarvel/zol/ValueNode.h"

#include <json/value.h>

#include "tarvel/commframework/Exceptions.h"
#include "tarvel/commframework/SubscriptionGuard.h"
#include "tarvel/system/Exception.h"

namespace tarvel::zol {

namespace detail {

std::string readWithFallback(const tarvel::commframework::ProvidedNode& node)
{
    try {
        return node.read();
    } catch (const tarvel::commframework::CommunicationException&) {
    }
    try {
        return node.storedValue();
    } catch (const tarvel::commframework::CommunicationException&) {
    }
    return node.getDefault();
}

void throwWriteFromOwnSlot()
{
    TARVEL_THROW(tarvel::system::LogicError,
                 "a slot must not connect to, or write through, the signal that is calling it");
}

} // namespace detail

template class ValueNodeSignal<bool>;
template class ValueNodeSignal<std::int64_t>;
template class ValueNodeSignal<std::uint64_t>;
template class ValueNodeSignal<double>;
template class ValueNodeSignal<std::string>;
template class ValueNodeSignal<Json::Value>;
template class ValueNodeSignal<std::vector<unsigned char>>;
template class ValueNodeSignal<IntDynamicMeta>;
template class ValueNodeSignal<UIntDynamicMeta>;
template class ValueNodeSignal<DecimalDynamicMeta>;

#define TARVEL_ZOL_INSTANTIATE_NODES(C)          \
    template class ValueNode<ConverterValue<C>>; \
    template class ProvidedReadOnlyValueNode<C>; \
    template class ProvidedValueNode<C>;         \
    template class RequiredValueNode<C>;         \
    template class RequiredReadOnlyValueNode<C>;

TARVEL_ZOL_INSTANTIATE_NODES(BoolConverter)
TARVEL_ZOL_INSTANTIATE_NODES(IntConverter)
TARVEL_ZOL_INSTANTIATE_NODES(UIntConverter)
TARVEL_ZOL_INSTANTIATE_NODES(DecimalConverter)
TARVEL_ZOL_INSTANTIATE_NODES(StringConverter)
TARVEL_ZOL_INSTANTIATE_NODES(JsonValueConverter)
TARVEL_ZOL_INSTANTIATE_NODES(BinaryConverter)
TARVEL_ZOL_INSTANTIATE_NODES(IntDynamicMetaConverter)
TARVEL_ZOL_INSTANTIATE_NODES(UIntDynamicMetaConverter)
TARVEL_ZOL_INSTANTIATE_NODES(DecimalDynamicMetaConverter)

#undef TARVEL_ZOL_INSTANTIATE_NODES

} // namespace tarvel::zol
