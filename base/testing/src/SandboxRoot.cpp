/*
 * Gives tests a throwaway directory and lets it stand in for the file system root. The directory
 * is created under a unique name and deleted with its object. The sandbox points KxRootDir at it
 * for its own lifetime, then puts the earlier state back, and its file helpers map absolute paths
 * into the directory.
 */
#include "kx/testing/SandboxRoot.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kx::testing {

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kxtest.XXXXXX";
    // mkdtemp replaces the X characters in place, so afterwards the pattern holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
    }
    m_path = pattern;
}

TempDir::~TempDir()
{
    // The error_code overload reports failures without throwing a filesystem error out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::file(const std::string& relative) const
{
    return m_path + "/" + relative;
}

SandboxRoot::SandboxRoot()
{
    if (const char* previous = std::getenv("KxRootDir")) {
        // The flag tells a variable set to an empty text from one not set.
        m_hadPrevious = true;
        m_previous = previous;
    }
    ::setenv("KxRootDir", m_dir.path().c_str(), 1);
}

SandboxRoot::~SandboxRoot()
{
    if (m_hadPrevious) {
        ::setenv("KxRootDir", m_previous.c_str(), 1);
    } else {
        ::unsetenv("KxRootDir");
    }
}

std::string SandboxRoot::inside(const std::string& absolutePath) const
{
    // Plain joining, so the path needs its leading slash.
    return m_dir.path() + absolutePath;
}

void SandboxRoot::writeFile(const std::string& absolutePath, const std::string& content) const
{
    const std::filesystem::path target = inside(absolutePath);
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw std::runtime_error("cannot write " + target.string());
    }
    out << content;
}

std::string SandboxRoot::readFile(const std::string& absolutePath) const
{
    std::ifstream in(inside(absolutePath), std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + inside(absolutePath));
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace kx::testing
