#pragma once

#include <fstream>
#include <ios>
#include <mutex>
#include <string>

#include "sysfs/IFileIO.h"

namespace sysfs {

/// Keeps the last file it wrote or read open: a pin's value is written
/// often, and reopening the attribute each time costs more than the write.
/// Another file or another direction (read/write) reopens the stream.
class FileIO : public IFileIO
{
public:
    FileIO() = default;
    ~FileIO() override = default;
    FileIO(const FileIO&) = delete;
    FileIO& operator=(const FileIO&) = delete;

    bool fileExists(const std::string& path) override;
    bool fileIsAccessable(const std::string& path) override;
    /// A failed write or flush clears the stream, reopens the file once and
    /// writes again; false when that fails too.
    bool writeToFile(const std::string& path, const std::string& text) override;
    bool readFromFile(const std::string& path, std::string& text) override;

private:
    void _openFile(const std::string& path, std::ios::openmode mode);
    void _reopenFile(const std::string& path, std::ios::openmode mode);
    bool _writeFromStart(const std::string& text);

    std::string m_openFileName;
    std::fstream m_stream;
    std::ios::openmode m_openFileMode = std::ios::in;
    // Serialises closing and reopening the cached stream only; reads and
    // writes through it are the single user's.
    std::mutex m_mutex;
};

} // namespace sysfs
