// The POSIX implementation of durablefile.h (mkstemp and fsync).
#ifndef _WIN32

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/durablefile.h"

namespace fs = std::filesystem;

namespace velmora::platform {
namespace {

// The process's file creation mask, read without changing it (umask() would, for every
// thread). Where the system does not say, the usual one.
mode_t CreationMask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Umask:", 0) != 0) continue;
        char* end = nullptr;
        const unsigned long mask = std::strtoul(line.c_str() + 6, &end, 8);
        if (end != line.c_str() + 6 && mask <= 0777) return static_cast<mode_t>(mask);
    }
    return 022;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

}  // namespace

std::optional<fs::path> WriteUniqueDurableFile(const fs::path& folder, std::string_view prefix,
                                               std::string_view bytes, const fs::path& likeFile) {
    std::string name = (folder / (std::string(prefix) + "XXXXXX")).string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return std::nullopt;
    // mkstemp makes the file private; the file it is to replace keeps its own permissions.
    struct stat existing {};
    const mode_t mode = ::stat(likeFile.c_str(), &existing) == 0 ? existing.st_mode & 07777
                                                                 : 0666 & ~CreationMask();
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(name.c_str());
        return std::nullopt;
    }
    return fs::path(name);
}

bool SyncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
}

}  // namespace velmora::platform

#endif
