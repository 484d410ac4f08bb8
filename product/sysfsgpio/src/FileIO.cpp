#include "sysfs/FileIO.h"

namespace sysfs {

bool FileIO::fileExists(const std::string& path)
{
    std::ifstream probe(path);
    return probe.is_open();
}

bool FileIO::fileIsAccessable(const std::string& path)
{
    if (!fileExists(path)) {
        return false;
    }
    // in|out neither creates nor truncates: a plain output stream would empty
    // a regular file (the sandbox's value file) on every check.
    std::fstream probe(path, std::ios::in | std::ios::out);
    return probe.is_open();
}

void FileIO::_openFile(const std::string& path, std::ios::openmode mode)
{
    if (path == m_openFileName && m_stream.is_open() && mode == m_openFileMode) {
        return;
    }
    _reopenFile(path, mode);
}

void FileIO::_reopenFile(const std::string& path, std::ios::openmode mode)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stream.is_open()) {
        m_stream.close();
    }
    m_stream.clear();
    m_stream.open(path, mode);
    if (!m_stream.is_open()) {
        m_stream.setstate(std::ios::failbit);
    }
    m_openFileMode = mode;
    m_openFileName = path;
}

bool FileIO::_writeFromStart(const std::string& text)
{
    // A sysfs attribute takes each write whole; from the start of the file a
    // regular file (the sandbox) holds the last value rather than all of them.
    m_stream.seekp(0);
    m_stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    m_stream.flush();
    return !m_stream.fail();
}

bool FileIO::writeToFile(const std::string& path, const std::string& text)
{
    _openFile(path, std::ios::out);
    if (!m_stream.is_open()) {
        return false;
    }
    if (_writeFromStart(text)) {
        return true;
    }
    // Only a reopen clears a failed stream; without it one failed write would
    // silence the line for good while callers see nothing. One more try.
    _reopenFile(path, std::ios::out);
    return m_stream.is_open() && _writeFromStart(text);
}

bool FileIO::readFromFile(const std::string& path, std::string& text)
{
    _openFile(path, std::ios::in);
    if (!m_stream.is_open()) {
        return false;
    }
    // The last read may have ended at the end of the file or on an empty
    // file; that says nothing about this one.
    m_stream.clear();
    m_stream.seekg(0);
    std::getline(m_stream, text);
    return !m_stream.fail() && !m_stream.bad();
}

} // namespace sysfs
