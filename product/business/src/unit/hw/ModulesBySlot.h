#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BusinessLog.h"
#include "businesslogic/vtx/hw/BusModule.h"

namespace businesslogic::vtx {

/// A collection `Interface` of modules of one kind `Module` (which offers
/// addr()), owned and keyed by slot: what the power-supply and the
/// power-detector collections share. The log lines name a module by the
/// collection's word and its dotted slot ("pab.0.2"). Filled once, then
/// only read: no lock. The modules live as long as the collection.
template <class Interface, class Module>
class ModulesBySlot : public Interface
{
public:
    ModulesBySlot(ModulesBySlot const&) = delete;
    ModulesBySlot& operator=(ModulesBySlot const&) = delete;

    /// Files `module` under its addr() ("add pab.0.2" at info level). A
    /// second module at an occupied slot is refused with the error line
    /// "add pab.0.2 already contained" and destroyed when this returns; the
    /// first stays. Null is ignored without a line.
    void add(std::unique_ptr<Module> module)
    {
        if (!module) {
            return;
        }
        hw::BusModule const address = module->addr();
        std::string const key = m_word + address.dotted();
        if (m_modules.contains(address)) {
            KX_BL_LOG(error, "add " << key << " already contained");
            return;
        }
        KX_BL_LOG(info, "add " << key);
        m_modules.emplace(address, std::move(module));
    }

    /// Every module in slot order (bus, then module); a new vector.
    std::vector<Module const*> get() const override
    {
        auto const modules = _all();
        return {modules.begin(), modules.end()};
    }

    std::vector<Module*> get() override { return _all(); }

    /// The module at exactly `address`, or null.
    Module* get(hw::BusModule const& address) const override
    {
        auto const found = m_modules.find(address);
        return found == m_modules.end() ? nullptr : found->second.get();
    }

protected:
    explicit ModulesBySlot(std::string word) : m_word(std::move(word)) {}
    ~ModulesBySlot() override = default;

private:
    std::vector<Module*> _all() const
    {
        std::vector<Module*> modules;
        modules.reserve(m_modules.size());
        for (auto const& [address, module] : m_modules) {
            modules.push_back(module.get());
        }
        return modules;
    }

    std::string const m_word;
    std::map<hw::BusModule, std::unique_ptr<Module>> m_modules;
};

} // namespace businesslogic::vtx
