/*
 * Runs a program with a fixed set of leading arguments plus those given per call. The command is
 * split once at construction; execute joins both argument lists, logs the call and hands program
 * and list to the executor, which callers can replace.
 */
#include "tarvel/system/Command.h"

#include "tarvel/system/Log.h"

namespace tarvel::system::utils {

namespace {

SysCommand::Executor orDefault(SysCommand::Executor executor)
{
    if (executor) {
        return executor;
    }
    // The lambda selects the overload taking a program and an argument list, so nothing is split
    // again.
    return [](const std::string& program, const std::vector<std::string>& arguments) {
        return executeCommand(program, arguments);
    };
}

} // namespace

SysCommand::SysCommand(const std::string& command, Executor executor)
    : m_executor(orDefault(std::move(executor)))
{
    auto words = splitCommandLine(command);
    if (!words.empty()) {
        m_program = words.front();
        m_leadingArguments.assign(words.begin() + 1, words.end());
    }
}

SysCommand::SysCommand(std::string program, std::vector<std::string> leadingArguments, Executor executor)
    : m_program(std::move(program))
    , m_leadingArguments(std::move(leadingArguments))
    , m_executor(orDefault(std::move(executor)))
{
}

ExecuteResult SysCommand::execute(const std::vector<std::string>& arguments) const
{
    std::vector<std::string> all = m_leadingArguments;
    all.insert(all.end(), arguments.begin(), arguments.end());
    // The joined line is only for the log and carries no quoting; the executor receives the
    // separate arguments.
    std::string line = m_program;
    for (const auto& argument : all) {
        line += ' ' + argument;
    }
    TARVEL_LOG(debug, "libTarvelSystem", "call system command: '" << line << "'");
    return m_executor(m_program, all);
}

ExecuteResult SysCommand::execute(const std::string& arguments) const
{
    return execute(splitCommandLine(arguments));
}

std::unique_ptr<ICommand<ExecuteResult>> CommandFactory::create(const std::string& command) const
{
    return std::make_unique<SysCommand>(command);
}

} // namespace tarvel::system::utils
