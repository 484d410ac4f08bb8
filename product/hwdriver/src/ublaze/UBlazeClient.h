#pragma once

#include <list>
#include <string>
#include <vector>

#include "businesslogic/vtx/StringUtils.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "businesslogic/vtx/hw/IUBlaze.h"
#include "ublaze/IUBlazeClient.h"

namespace businesslogic::vtx::hw {

/// A client for a target that is not on a bus; the bus and module clients
/// put their numbers in front of the caller's arguments and into the
/// destination matrix of binary requests (bus and module 0 here).
///
/// Holds no mutable state: any thread may use it. The link must outlive it.
class UBlazeClient : public IUBlazeClient
{
public:
    UBlazeClient(std::string id, IUBlaze& ublaze);

    using IUBlazeClient::Get;
    using IUBlazeClient::Set;
    bool Set(const std::string& name, unsigned int cmd, const std::list<std::string>& args) override;
    bool Set(const char* name, unsigned int dataType, const std::vector<unsigned char>& request) override;
    bool Get(const std::string& name, unsigned int cmd, const std::list<std::string>& args,
             std::list<std::string>& answer) const override;
    bool Get(const char* name, unsigned int dataType, const std::vector<unsigned char>& request,
             std::vector<unsigned char>& answer) const override;
    std::string IdStr() const override;

    /// Sends "<cmd> <args...>" through the link and logs the outcome.
    /// With `answerExpected`, success needs at least one answer word;
    /// without, answer words are logged as unexpected but accepted.
    bool Command(const std::string& name, unsigned int cmd, const std::list<std::string>& args,
                 std::list<std::string>& answer, bool answerExpected) const;
    /// The link's binary command, the answer dropped.
    bool SetToHw(const char* name, unsigned int dataType, const std::vector<unsigned char>& request) const;
    /// The link's binary command.
    bool GetFromHw(const char* name, unsigned int dataType, const std::vector<unsigned char>& request,
                   std::vector<unsigned char>& answer) const;
    /// Sets the destination byte of `bus`.`module` (byte 2 + 4 x bus +
    /// module). False, logged and `request` unchanged when the address is
    /// outside the 4 x 4 matrix or the request too short to hold it.
    bool setDestHw(std::vector<unsigned char>& request, unsigned int bus, unsigned int module) const;

    /// Get with exactly one answer word, which becomes `value`.
    bool GetValue(const std::string& name, unsigned int cmd, const std::list<std::string>& args,
                  std::string& value) const;
    /// The word as a whole hexadecimal number; on false `value` is
    /// unspecified.
    bool GetValue(const std::string& name, unsigned int cmd, const std::list<std::string>& args,
                  unsigned int& value) const;
    /// The word as a whole decimal floating-point number; on false `value`
    /// is unspecified.
    bool GetValue(const std::string& name, unsigned int cmd, const std::list<std::string>& args,
                  double& value) const;

    /// Set with the arguments `channel` (decimal) and `value` in fixed
    /// notation with `Precision` decimals.
    template <typename T, int Precision>
    bool SetValue(const std::string& name, unsigned int cmd, unsigned int channel, const T& value)
    {
        return Set(name, cmd, {std::to_string(channel), toStringFixed<T, Precision, true>(value)});
    }

protected:
    /// Binary Set and Get addressed to `address`.
    bool _setAt(const char* name, unsigned int dataType, const std::vector<unsigned char>& request,
                const BusModule& address);
    bool _getAt(const char* name, unsigned int dataType, const std::vector<unsigned char>& request,
                std::vector<unsigned char>& answer, const BusModule& address) const;

private:
    const std::string m_id;
    IUBlaze& m_ublaze;
};

/// A client for a target on a bus: the bus number goes first.
class UBlazeClientBus : public UBlazeClient
{
public:
    UBlazeClientBus(std::string id, IUBlaze& ublaze, unsigned int bus);

    using UBlazeClient::Get;
    using UBlazeClient::Set;
    bool Set(const std::string& name, unsigned int cmd, const std::list<std::string>& args) override;
    bool Set(const char* name, unsigned int dataType, const std::vector<unsigned char>& request) override;
    bool Get(const std::string& name, unsigned int cmd, const std::list<std::string>& args,
             std::list<std::string>& answer) const override;
    bool Get(const char* name, unsigned int dataType, const std::vector<unsigned char>& request,
             std::vector<unsigned char>& answer) const override;
    std::string IdStr() const override;

    unsigned int bus() const { return m_bus; }

private:
    const unsigned int m_bus;
};

/// A client for one module on a bus: bus and module numbers go first.
class UBlazeClientModule : public UBlazeClientBus
{
public:
    UBlazeClientModule(std::string id, IUBlaze& ublaze, const BusModule& address);

    using UBlazeClientBus::Get;
    using UBlazeClientBus::Set;
    bool Set(const std::string& name, unsigned int cmd, const std::list<std::string>& args) override;
    bool Set(const char* name, unsigned int dataType, const std::vector<unsigned char>& request) override;
    bool Get(const std::string& name, unsigned int cmd, const std::list<std::string>& args,
             std::list<std::string>& answer) const override;
    bool Get(const char* name, unsigned int dataType, const std::vector<unsigned char>& request,
             std::vector<unsigned char>& answer) const override;
    std::string IdStr() const override;

    BusModule address() const { return {bus(), m_module}; }

private:
    const unsigned int m_module;
};

} // namespace businesslogic::vtx::hw
