#include "kxeepromdata2/GenericLinuxEepromAccess.h"

#include "EepromLog.h"

#include <cerrno>
#include <system_error>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace kxeepromdata2 {

namespace {

/// Serialises writes of all windows in the process, so that writes to
/// windows of one EEPROM file never interleave.
std::mutex& writeMutex()
{
    static std::mutex mutex;
    return mutex;
}

/// Closes the descriptor when the scope ends.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

GenericLinuxEepromAccess::GenericLinuxEepromAccess(std::string path, std::uint32_t size, std::uint32_t offset)
    : m_path(std::move(path)), m_size(size), m_offset(offset)
{
}

std::vector<std::uint8_t> GenericLinuxEepromAccess::read() const
{
    const FileDescriptor fd(::open(m_path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        KXEEPROM_LOG(error, "Can not read from " << m_path);
        return {};
    }
    KXEEPROM_LOG(info, "Read from " << m_path << " with offset " << m_offset);
    // Bytes the file does not supply stay 0x00.
    std::vector<std::uint8_t> bytes(m_size, 0x00);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(fd.get(), bytes.data() + done, bytes.size() - done,
                                    static_cast<off_t>(m_offset) + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

bool GenericLinuxEepromAccess::write(const std::vector<std::uint8_t>& bytes, unsigned int offset)
{
    const std::lock_guard<std::mutex> lock(writeMutex());
    if (static_cast<std::uint64_t>(offset) + bytes.size() > m_size) {
        KXEEPROM_LOG(error, "Eeprom content does not fit into eeprom!");
        return false;
    }
    const FileDescriptor fd(::open(m_path.c_str(), O_WRONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        KXEEPROM_LOG(error, "Can not open " << m_path);
        return false;
    }
    // One write call, as the EEPROM driver takes it; a partial write is a
    // failure: the caller's buffer would no longer mirror the EEPROM.
    const ssize_t written = ::pwrite(fd.get(), bytes.data(), bytes.size(),
                                     static_cast<off_t>(m_offset) + static_cast<off_t>(offset));
    if (written < 0) {
        const int error = errno;
        KXEEPROM_LOG(error, "Can not write to " << m_path << ": " << std::generic_category().message(error));
        return false;
    }
    KXEEPROM_LOG(info, "Written " << written << " bytes to " << m_path << " with offset " << m_offset);
    if (static_cast<std::size_t>(written) != bytes.size()) {
        KXEEPROM_LOG(error, "Written only " << written << " of " << bytes.size() << " bytes to " << m_path);
        return false;
    }
    return true;
}

} // namespace kxeepromdata2
