#pragma once

#include <tarvel/zol/Interface.h>
#include <tarvel/zol/ValueNode.h>

#include <memory>
#include <string>

namespace tarvel::vop::common::typeplate {

/// "deviceSoftware": the software identity of the device as five read-only
/// texts of at most 256 characters, read by "reader", written by nobody,
/// never stored.
///
/// Threads: build and destroy on one thread; the nodes are the framework's.
class ProvidedSoftwareInterface : public tarvel::zol::Interface
{
public:
    using TextNode = tarvel::zol::ProvidedReadOnlyValueNode<tarvel::zol::StringConverter>;

    /// The node metadata of every text.
    static const std::string kTextMetadata;

    /// Creates the nodes "<interfaceName>:name", ":partNumber", ":version",
    /// ":productDate" and ":manufacturer" (their metadata is written), then
    /// registers them in this order; writes no value. The framework's
    /// failures propagate.
    ProvidedSoftwareInterface(std::shared_ptr<tarvel::commframework::ITransport> transport,
                              const std::string& interfaceName);
    /// Takes the nodes out of the directory, the last first.
    ~ProvidedSoftwareInterface() override;

    ProvidedSoftwareInterface(const ProvidedSoftwareInterface&) = delete;
    ProvidedSoftwareInterface& operator=(const ProvidedSoftwareInterface&) = delete;

    // The member `name` hides Interface::name(); use the base to reach it.
    std::shared_ptr<TextNode> name;
    std::shared_ptr<TextNode> partNumber;
    std::shared_ptr<TextNode> version;
    std::shared_ptr<TextNode> productDate;
    std::shared_ptr<TextNode> manufacturer;
};

} // namespace tarvel::vop::common::typeplate
