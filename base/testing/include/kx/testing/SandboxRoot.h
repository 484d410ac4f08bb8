#pragma once

#include <string>

namespace kx::testing {

/// A fresh temporary directory, removed with everything in it at the end.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    /// path() + "/" + relative.
    std::string file(const std::string& relative) const;

private:
    std::string m_path;
};

/// A temporary directory set as `KxRootDir` while the object lives, so every
/// absolute system path of the firmware lands inside it. The previous value
/// comes back when it goes.
class SandboxRoot
{
public:
    SandboxRoot();
    ~SandboxRoot();
    SandboxRoot(const SandboxRoot&) = delete;
    SandboxRoot& operator=(const SandboxRoot&) = delete;

    const std::string& path() const { return m_dir.path(); }
    /// Path inside the sandbox of an absolute system path ("/sys/class/gpio").
    std::string inside(const std::string& absolutePath) const;
    /// Creates the parent folders and writes `content` to the file.
    void writeFile(const std::string& absolutePath, const std::string& content) const;
    std::string readFile(const std::string& absolutePath) const;

private:
    TempDir m_dir;
    bool m_hadPrevious = false;
    std::string m_previous;
};

} // namespace kx::testing
