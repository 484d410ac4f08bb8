#pragma once

#include <cstddef>
#include <exception>
#include <string>

namespace kxeepromdata2 {

/// Root of the image errors of this library. Deliberately a plain
/// std::exception family: callers match on these types and read `what`.
class EepromException : public std::exception
{
public:
    explicit EepromException(std::string message) : m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

/// An update or a new block would end past the EEPROM size of the ident block.
class OutOfRangeException : public EepromException
{
    using EepromException::EepromException;
};

/// A block other than 2 is to be added while the image has no usable ident block.
class MissingIdentException : public EepromException
{
    using EepromException::EepromException;
};

/// The block walk reached the end marker before the wanted block.
class BlockNotFoundException : public EepromException
{
    using EepromException::EepromException;
};

/// The chain is broken: a block leaves the buffer, a header is cut off, a
/// size field is impossible or there is no end marker.
class InvalidEepromException : public EepromException
{
    using EepromException::EepromException;
};

/// A block walk over an empty buffer.
class EmptyBufferException : public EepromException
{
    using EepromException::EepromException;
};

/// The walk met a block whose size field is 0.
class EmptyBlockException : public EepromException
{
    using EepromException::EepromException;
};

namespace detail {
/// Throws InvalidEepromException for a record that the data of block `id` do
/// not hold (`available` bytes for a record of `needed` bytes).
[[noreturn]] void throwRecordTooShort(unsigned short id, std::size_t available, std::size_t needed);
} // namespace detail

} // namespace kxeepromdata2
