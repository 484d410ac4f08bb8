#pragma once

namespace businesslogic::vtx {

/// The common base of the creators that turn the driver's boards into the
/// unit's business modules. The creators hold nothing and are made on the
/// stack where they are needed.
class BaseCreator
{
public:
    virtual ~BaseCreator() = default;
};

} // namespace businesslogic::vtx
