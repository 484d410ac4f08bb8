#pragma once

#include <memory>

namespace businesslogic::vtx {

class IBusiness;

/// Makes the business object of the process; the business process calls
/// create once and holds the result for its life.
class BusinessFactory
{
public:
    /// A Business with the product's sleeper and hardware factory. The
    /// hardware factory's exception (no shared memory) passes on.
    std::unique_ptr<IBusiness> create() const;
};

} // namespace businesslogic::vtx
