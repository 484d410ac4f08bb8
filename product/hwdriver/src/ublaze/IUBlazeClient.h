#pragma once

#include <initializer_list>
#include <list>
#include <string>
#include <vector>

namespace businesslogic::vtx::hw {

/// A board part's access to the MicroBlaze, bound to the part's address:
/// commands by number and binary requests, addressed and passed to the link.
/// Failures are returned as false and logged; nothing throws but the link's
/// std::invalid_argument for a request longer than one message.
class IUBlazeClient
{
public:
    virtual ~IUBlazeClient() = default;

    /// Text command `cmd` with `args`; answer words are not expected.
    virtual bool Set(const std::string& name, unsigned int cmd, const std::list<std::string>& args) = 0;
    /// Binary command of `dataType`: a copy of `request` with this client's
    /// destination byte set. The answer data is dropped.
    virtual bool Set(const char* name, unsigned int dataType, const std::vector<unsigned char>& request) = 0;
    /// Text command `cmd` with `args`; at least one answer word is expected.
    virtual bool Get(const std::string& name, unsigned int cmd, const std::list<std::string>& args,
                     std::list<std::string>& answer) const = 0;
    /// As the binary Set, handing back the answer data.
    virtual bool Get(const char* name, unsigned int dataType, const std::vector<unsigned char>& request,
                     std::vector<unsigned char>& answer) const = 0;
    /// The client's name in messages: its identifier with its address.
    virtual std::string IdStr() const = 0;

    // Text commands with a literal name and a braced argument list. Without
    // these, Set("sysClkGet", 12, {}) and Set("ampSetPoti", 49, {"1", "200"})
    // would pick the binary overload: its name matches exactly, and a byte
    // vector can be built from {} or, worse, from two unrelated pointers.
    bool Set(const char* name, unsigned int cmd, std::initializer_list<std::string> args)
    {
        return Set(std::string(name), cmd, std::list<std::string>(args));
    }
    bool Get(const char* name, unsigned int cmd, std::initializer_list<std::string> args,
             std::list<std::string>& answer) const
    {
        return Get(std::string(name), cmd, std::list<std::string>(args), answer);
    }
};

} // namespace businesslogic::vtx::hw
