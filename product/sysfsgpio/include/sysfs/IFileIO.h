#pragma once

#include <string>

namespace sysfs {

/// File access of one pin: the seam between the pin logic and the files of
/// sysfs (a recording fake in tests).
class IFileIO
{
public:
    virtual ~IFileIO() = default;

    /// A fresh input stream can open `path`.
    virtual bool fileExists(const std::string& path) = 0;
    /// fileExists and the file can also be opened for writing. Writes,
    /// creates and truncates nothing.
    virtual bool fileIsAccessable(const std::string& path) = 0;
    /// Writes `text` (no newline added) from the start of the file. False when
    /// the file cannot be opened or the text cannot be written.
    virtual bool writeToFile(const std::string& path, const std::string& text) = 0;
    /// Reads the first line of the file (without its "\n") into `text`.
    virtual bool readFromFile(const std::string& path, std::string& text) = 0;
};

} // namespace sysfs
