#include "tarvel/system/ExecuteCommand.h"

#include <array>
#include <cstdlib>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/process/args.hpp>
#include <boost/process/async_pipe.hpp>
#include <boost/process/child.hpp>
#include <boost/process/exception.hpp>
#include <boost/process/exe.hpp>
#include <boost/process/extend.hpp>
#include <boost/process/io.hpp>

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvel::system {

namespace {

namespace bp = boost::process;

std::string joined(const std::string& program, const std::vector<std::string>& arguments)
{
    std::string text = program;
    for (const auto& argument : arguments) {
        text += ' ';
        text += argument;
    }
    return text;
}

bool isExecutableFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// PATH lookup without the working directory: empty and relative entries
// (which mean the working directory) are skipped.
std::string findInPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    const std::string directories = path != nullptr ? path : "/bin:/usr/bin";
    std::string::size_type start = 0;
    while (start <= directories.size()) {
        auto end = directories.find(':', start);
        if (end == std::string::npos) {
            end = directories.size();
        }
        const std::string directory = directories.substr(start, end - start);
        if (!directory.empty() && directory.front() == '/') {
            const std::string candidate = directory + "/" + name;
            if (isExecutableFile(candidate)) {
                return candidate;
            }
        }
        start = end + 1;
    }
    return {};
}

// The process frame blocks SIGPIPE in every thread, and a child inherits
// the mask through exec; programs we start get the default mask back.
struct UnblockSignals : bp::extend::handler
{
    template <typename Executor>
    void on_exec_setup(Executor&) const
    {
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
    }
};

// One output stream of the child, read until its end or, once the child has
// exited, until nothing more is waiting in the pipe: a background process
// of the child may hold the pipe open for much longer.
class OutputReader
{
public:
    explicit OutputReader(boost::asio::io_context& context)
        : m_pipe(context)
    {
    }

    bp::async_pipe& pipe() { return m_pipe; }
    std::string take() { return std::move(m_text); }

    void start() { _read(); }

    void childExited()
    {
        m_childExited = true;
        if (!m_done && _waiting() == 0) {
            try {
                m_pipe.cancel(); // the pending read ends with operation_aborted
            } catch (const boost::system::system_error&) {
                // Cannot fail on an open descriptor; the read then ends at EOF.
            }
        }
    }

    void close()
    {
        boost::system::error_code ignored;
        m_pipe.close(ignored);
    }

private:
    void _read()
    {
        m_pipe.async_read_some(boost::asio::buffer(m_buffer),
                               [this](const boost::system::error_code& error, std::size_t count) {
                                   m_text.append(m_buffer.data(), count);
                                   if (error || (m_childExited && _waiting() == 0)) {
                                       m_done = true;
                                       return;
                                   }
                                   _read();
                               });
    }

    int _waiting()
    {
        int count = 0;
        if (::ioctl(m_pipe.native_source(), FIONREAD, &count) != 0) {
            return 0;
        }
        return count;
    }

    bp::async_pipe m_pipe;
    std::array<char, 16384> m_buffer{};
    std::string m_text;
    bool m_childExited = false;
    bool m_done = false;
};

ExecuteResult run(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& shownCommand)
{
    std::string executable = program;
    if (program.find('/') == std::string::npos) {
        executable = findInPath(program);
        if (executable.empty()) {
            return {-1, {}, shownCommand + ": program '" + program + "' not found in PATH"};
        }
    }

    boost::asio::io_context context;
    OutputReader out(context);
    OutputReader err(context);
    bp::child child;
    try {
        child = bp::child(bp::exe = executable, bp::args = arguments, bp::std_in < bp::null,
                          bp::std_out > out.pipe(), bp::std_err > err.pipe(), UnblockSignals{});
    } catch (const bp::process_error& e) {
        return {-1, {}, shownCommand + ": " + e.what()};
    }

    // Both pipes are read on this thread's context while the waiter thread
    // blocks in waitpid; nothing polls.
    auto work = boost::asio::make_work_guard(context);
    out.start();
    err.start();
    std::thread waiter([&] {
        std::error_code ignored;
        child.wait(ignored);
        boost::asio::post(context, [&] {
            out.childExited();
            err.childExited();
            work.reset();
        });
    });
    try {
        context.run();
    } catch (...) {
        // Closing our ends lets a child that still writes fail and end.
        out.close();
        err.close();
        waiter.join();
        throw;
    }
    waiter.join();

    ExecuteResult result;
    result.exitCode = child.exit_code();
    result.stdOut = out.take();
    result.stdErr = err.take();
    return result;
}

} // namespace

std::ostream& operator<<(std::ostream& os, const ExecuteResult& result)
{
    return os << "Exitcode: " << result.exitCode << " | StdOut: " << result.stdOut << " | StdErr: " << result.stdErr;
}

bool operator==(const ExecuteResult& lhs, const ExecuteResult& rhs)
{
    return lhs.exitCode == rhs.exitCode && lhs.stdOut == rhs.stdOut && lhs.stdErr == rhs.stdErr;
}

ExecuteResult executeCommand(const std::string& program, const std::vector<std::string>& arguments)
{
    return run(program, arguments, joined(program, arguments));
}

ExecuteResult executeCommand(const std::string& commandLine)
{
    auto words = splitCommandLine(commandLine);
    if (words.empty()) {
        return {-1, {}, commandLine + ": no program given"};
    }
    const std::string program = words.front();
    words.erase(words.begin());
    return run(program, words, commandLine);
}

std::vector<std::string> splitCommandLine(const std::string& commandLine)
{
    // A word keeps its escapes until it is complete, so that an escaped
    // quote at its edge is not taken for an enclosing one.
    auto finish = [](const std::string& raw) {
        std::string word = raw;
        const bool enclosed = word.size() >= 2 && word.front() == '"' && word.back() == '"' &&
                              !(word.size() >= 3 && word[word.size() - 2] == '\\');
        if (enclosed) {
            word = word.substr(1, word.size() - 2);
        }
        std::string unescaped;
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (word[i] == '\\' && i + 1 < word.size() && word[i + 1] == '"') {
                continue;
            }
            unescaped += word[i];
        }
        return unescaped;
    };

    std::vector<std::string> words;
    std::string raw;
    bool inWord = false;
    bool inQuotes = false;
    for (std::size_t i = 0; i < commandLine.size(); ++i) {
        const char c = commandLine[i];
        if (c == '\\' && i + 1 < commandLine.size() && commandLine[i + 1] == '"') {
            raw += "\\\"";
            inWord = true;
            ++i;
        } else if (c == '"') {
            raw += c;
            inWord = true;
            inQuotes = !inQuotes;
        } else if (c == ' ' && !inQuotes) {
            if (inWord) {
                words.push_back(finish(raw));
                raw.clear();
                inWord = false;
            }
        } else {
            raw += c;
            inWord = true;
        }
    }
    if (inWord) {
        words.push_back(finish(raw));
    }
    return words;
}

} // namespace tarvel::system
