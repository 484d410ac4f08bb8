/*
 * Constructor and destructors of the node base classes, all plain except that of
 * GenericProvidedValueNode, which tears down its change signal while its members and bases still
 * exist.
 */
#include "tarvel/zol/AccessNode.h"

namespace tarvel::zol {

AccessNode::AccessNode(std::string name, std::string metadata)
    : m_name(std::move(name)), m_metadata(std::move(metadata))
{}

AccessNode::~AccessNode() = default;

ProvidedAccessNode::~ProvidedAccessNode() = default;

RequiredAccessNode::~RequiredAccessNode() = default;

GenericProvidedValueNode::~GenericProvidedValueNode()
{
    // Before `unpublished` and the names go.
    genericChanged.teardown();
}

GenericProvidedFunctionNode::~GenericProvidedFunctionNode() = default;

} // namespace tarvel::zol
