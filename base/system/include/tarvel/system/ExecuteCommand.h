#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tarvel::system {

struct ExecuteResult
{
    /// Exit status; the signal number when a signal ended the program; -1
    /// when it was not started.
    int exitCode = -1;
    std::string stdOut;
    /// Everything written to standard error, or the reason the program
    /// could not be started.
    std::string stdErr;
};

/// "Exitcode: <code> | StdOut: <out> | StdErr: <err>".
std::ostream& operator<<(std::ostream& os, const ExecuteResult& result);
bool operator==(const ExecuteResult& lhs, const ExecuteResult& rhs);

/// Runs `program` with `arguments`, each handed over unchanged as one
/// argument (no shell: blanks, quotes, "|", "$" and "*" mean nothing), and
/// waits for its end. A program name without "/" is looked up in the
/// absolute directories of PATH only, never in the working directory.
/// Standard input is /dev/null; standard output and error are collected
/// together while the program runs, so it never blocks on a full pipe.
/// There is no time-out.
///
/// A program that cannot be started gives exitCode -1, an empty stdOut and
/// stdErr "<program and arguments>: <reason>". A failing program is no
/// failure here: its exit code is returned. Output that a program's
/// background children write after it has exited is not waited for.
/// Thread-safe: each call has its own pipes and child.
ExecuteResult executeCommand(const std::string& program, const std::vector<std::string>& arguments);

/// For fixed command texts of the program itself only, never for text that
/// holds outside input: splits `commandLine` into words at blanks outside
/// double quotes (a word enclosed in double quotes loses them, \" stands for
/// a quote) and runs them as executeCommand(first word, other words).
/// A start failure reports stdErr "<commandLine>: <reason>".
ExecuteResult executeCommand(const std::string& commandLine);

/// The word split of executeCommand(commandLine).
std::vector<std::string> splitCommandLine(const std::string& commandLine);

} // namespace tarvel::system
