#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tarvel/system/ExecuteCommand.h"

namespace tarvel::system::utils {

/// A command that can be run with further arguments; the seam through which
/// programs run operating-system tools, so that tests can substitute a
/// recording fake.
template <typename Result>
class ICommand
{
public:
    /// Runs the command with `arguments` appended, each as one argument.
    virtual Result execute(const std::vector<std::string>& arguments) const = 0;

    /// Runs the command with the words of a fixed text appended (split as
    /// executeCommand(commandLine) splits). Never pass outside input here:
    /// use the vector form.
    virtual Result execute(const std::string& arguments) const = 0;

    virtual ~ICommand() = default;
};

/// Runs a program and its fixed leading arguments through an executor
/// (executeCommand by default). Holds no mutable state.
class SysCommand final : public ICommand<ExecuteResult>
{
public:
    using Executor =
        std::function<ExecuteResult(const std::string& program, const std::vector<std::string>& arguments)>;

    /// `command` is a fixed text ("ls", "systemctl restart"): its first
    /// word is the program, the others lead every call's arguments. An
    /// empty `executor` means executeCommand.
    explicit SysCommand(const std::string& command, Executor executor = {});

    SysCommand(std::string program, std::vector<std::string> leadingArguments, Executor executor = {});

    /// Logs "call system command: '<command line>'" at debug level, then
    /// returns the executor's result; passes on whatever the executor throws.
    ExecuteResult execute(const std::vector<std::string>& arguments) const override;
    ExecuteResult execute(const std::string& arguments) const override;

private:
    std::string m_program;
    std::vector<std::string> m_leadingArguments;
    Executor m_executor;
};

/// Makes commands; derive to hand a program other executors.
class CommandFactory
{
public:
    virtual ~CommandFactory() = default;

    /// A SysCommand for the fixed text `command` with the default executor.
    virtual std::unique_ptr<ICommand<ExecuteResult>> create(const std::string& command) const;
};

} // namespace tarvel::system::utils
