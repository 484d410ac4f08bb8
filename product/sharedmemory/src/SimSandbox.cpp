/*
 * Builds, under a root folder, the files that stand in for a shared-memory device, its GPIO pins
 * and its interrupt socket. sandboxLayout only computes the paths; createSandbox makes the folders
 * and files at those paths and returns the same layout. Running it again on the same root zeroes
 * the region and resets the pin files. A failing step throws, and what was created before it stays
 * on disk.
 */
#include "kxsharedmemory/SimSandbox.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "ShmLog.h"

namespace kxsharedmemory::sim {

namespace {

void createFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw std::runtime_error("Cannot create " + folder.string() + ": " + error.message());
    }
}

void writeFile(const std::filesystem::path& file, const std::string& content)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
    out.flush();
    // Tested after the flush, so a failed open, write or flush all end here; buffered bytes could
    // otherwise fail unnoticed in the destructor.
    if (!out) {
        throw std::runtime_error("Cannot write " + file.string());
    }
}

/// A region of `size` zero bytes: emptied first, then extended (sparse).
void createRegion(const std::filesystem::path& file, std::uint32_t size)
{
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        throwSystemError("Cannot create " + file.string(), errno);
    }
    const bool ok = ::ftruncate(fd, 0) == 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    // Kept before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (!ok) {
        throwSystemError("Cannot size " + file.string(), error);
    }
}

} // namespace

SandboxLayout sandboxLayout(const std::string& root, const ShmDevice& device)
{
    SandboxLayout layout;
    // Plain joining: root "/tmp/a" and device path "/dev/x" give "/tmp/a/dev/x", so the device
    // path must bring its own leading slash.
    layout.regionFile = root + device.devicePath;
    layout.gpioDir = root + "/sys/class/gpio";
    layout.irqSocket = root + "/run/kxshm-irq.sock";
    return layout;
}

SandboxLayout createSandbox(const std::string& root, const ShmDevice& device)
{
    const SandboxLayout layout = sandboxLayout(root, device);

    createFolder(std::filesystem::path(layout.regionFile).parent_path());
    createRegion(layout.regionFile, device.size);

    createFolder(layout.gpioDir);
    writeFile(layout.gpioDir + "/export", "");
    writeFile(layout.gpioDir + "/unexport", "");
    for (unsigned int gpio : {kIrqGpio, kResetGpio}) {
        const std::string pin = layout.gpioDir + "/gpio" + std::to_string(gpio);
        createFolder(pin);
        writeFile(pin + "/value", "0\n");
        writeFile(pin + "/direction", "in\n");
        writeFile(pin + "/active_low", "0\n");
    }
    // Only the folder is made: bind creates the socket file, and SimSysAccess refuses a path held
    // by a regular file.
    createFolder(std::filesystem::path(layout.irqSocket).parent_path());
    return layout;
}

} // namespace kxsharedmemory::sim
