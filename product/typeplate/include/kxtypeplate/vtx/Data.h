#pragma once

#include <kxeepromdata2/IEepromInterpreter.h>

namespace kxtypeplate::vtx {

/// A data object of a type-plate region: its observable values (T) and the
/// setter functions that change them (TSet).
template <typename T, typename TSet>
class IData
{
public:
    using data_type = T;
    using data_set_type = TSet;

    virtual ~IData() = default;

    /// Valid as long as the object; readers copy values under their locks or
    /// connect to their signals.
    virtual const T& data() const = 0;
    /// Valid as long as the object; the functions are bound to it.
    virtual const TSet& dataSet() const = 0;
};

/// Implements an IData interface `I` over the interpreter of one region.
/// The interpreter is not owned; the type plate that owns it outlives this
/// object.
template <typename I>
class Data : public I
{
public:
    using typename I::data_set_type;
    using typename I::data_type;

    explicit Data(kxeepromdata2::IEepromInterpreter& interpreter) : m_interpreter(interpreter) {}

    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;

    const data_type& data() const override { return m_data; }
    const data_set_type& dataSet() const override { return m_dataSet; }

protected:
    kxeepromdata2::IEepromInterpreter& m_interpreter;
    data_type m_data;
    data_set_type m_dataSet;
};

} // namespace kxtypeplate::vtx
