#pragma once

// The main object of a component process: the runner (ZOLMain.h) with the
// framework's options and a creator that builds the process's objects.
//
//     using MyCreator = tarvel::zol::app::BasicCreator<MyLogic, MyComponent, MyAdapter>;
//     using MyMain = tarvel::zol::app::Main<MyCreator, tarvel::system::Process,
//                                           tarvel::commframework::Process>;
//
//     int main(int argc, const char** argv)
//     {
//         MyMain mainObject(argc, argv, 5, "myComponent");
//         return mainObject();
//     }

#include <memory>
#include <string>
#include <vector>

#include "tarvel/commframework/Process.h"
#include "tarvel/system/Process.h"
#include "tarvel/zol/BindingInfo.h"
#include "tarvel/zol/app/ZOLMain.h"

namespace tarvel::commframework {
class ITransport;
}

namespace tarvel::zol::app {

/// Base of a program's creator; destroying it destroys what it built.
class CreatorBase
{
public:
    virtual ~CreatorBase() = default;
};

/// Builds the component from (transport, component name, bindings), then
/// the logic (default-constructed), then the adapter from (logic,
/// component); destroys them in the reverse order. A constructor that throws
/// destroys what was built before it and lets the failure reach the runner.
template <class Logic, class Component, class Adapter>
class BasicCreator : public CreatorBase
{
public:
    BasicCreator(std::shared_ptr<tarvel::commframework::ITransport> transport, const std::string& componentName,
                 const BindingInfo& bindings)
        : m_component(std::move(transport), componentName, bindings), m_logic(), m_adapter(m_logic, m_component)
    {}

    ~BasicCreator() override = default;

    BasicCreator(const BasicCreator&) = delete;
    BasicCreator& operator=(const BasicCreator&) = delete;

private:
    Component m_component;
    Logic m_logic;
    Adapter m_adapter;
};

/// The runner with the options "bindings", "remote" and "cname" and the
/// process's creator. `Creator` is any class constructible from (transport
/// std::shared_ptr<ITransport>, component name, BindingInfo); it exists from
/// start() to stop().
template <class Creator, class SysProcess, class ComProcess>
class Main : private detail::ZOLMain<SysProcess, ComProcess>
{
    using Runner = detail::ZOLMain<SysProcess, ComProcess>;

public:
    /// `defaultName`: the component name unless "cname" gives another.
    Main(int argc, const char** argv, unsigned threads, std::string defaultName)
        : Runner(argc, argv, threads), m_componentName(std::move(defaultName))
    {}

    ~Main() override = default;

    using Runner::operator();

protected:
    using Runner::comProcess;
    using Runner::sysProcess;

    void addArguments() override
    {
        namespace po = boost::program_options;
        auto& process = sysProcess();
        process.addProgramOption("bindings", po::value<std::vector<std::string>>()->multitoken(),
                                 "the bindings for the required interfaces - shall be in the form "
                                 "'interface1=component1:interface2 interface4=component2:interface3 ...' ");
        process.addProgramOption("remote", po::value<std::vector<std::string>>()->multitoken(),
                                 "remote components to be synchronized with - shall be component@ip or ip");
        process.addProgramOption("cname", po::value<std::string>(),
                                 "to set the component name, override the builtin default (" + m_componentName + ")");
        addProcessArguments();
    }

    /// A non-empty "cname" replaces the component name; then the creator is
    /// built with the bindings.
    void start() override
    {
        const auto& options = sysProcess().programOptions();
        std::string name = detail::getComponentName(options);
        if (!name.empty()) {
            m_componentName = std::move(name);
        }
        createCreator(detail::getBindings(options));
    }

    void stop() override { destroyCreator(); }

    /// The program's own options (Process::addProgramOption); nothing here.
    virtual void addProcessArguments() {}

    /// Builds the creator with the transport; a previous one is destroyed
    /// once the new one stands.
    virtual void createCreator(const BindingInfo& bindings)
    {
        m_creator = std::make_unique<Creator>(comProcess().getTransporter(), m_componentName, bindings);
    }

    virtual void destroyCreator() { m_creator.reset(); }

private:
    std::unique_ptr<Creator> m_creator;
    std::string m_componentName;
};

} // namespace tarvel::zol::app
