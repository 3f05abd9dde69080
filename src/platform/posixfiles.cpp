// The file system calls of POSIX systems; another system brings a file of its own.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/files.h"

namespace velmora {
namespace {

// Formats failures such as "cannot open /a/b: Permission denied". It reads errno, so each caller
// calls it straight after the failing call.
std::string Why(const std::filesystem::path& path, const char* what) {
    return std::string("cannot ") + what + " " + path.string() + ": " + std::strerror(errno);
}

// The process's file creation mask, read without changing it (umask() would, for every
// thread). Where the system does not say, the usual one.
mode_t CreationMask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // Only the line starting "Umask:" is parsed, as octal after the six-letter label; e.g.
        // "Umask:\t0022" gives 022, and strtoul skips the tab.
        if (line.rfind("Umask:", 0) != 0) continue;
        char* end = nullptr;
        const unsigned long mask = std::strtoul(line.c_str() + 6, &end, 8);
        if (end != line.c_str() + 6 && mask <= 0777) return static_cast<mode_t>(mask);
    }
    return 022;
}

// A short write loops with the rest and an interrupted one (EINTR) is retried. Any other failure
// returns false with errno as write set it.
bool WriteAll(int handle, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(handle, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

}  // namespace

FileLock::FileLock(std::filesystem::path path) : m_path(std::move(path)) {}

FileLock::~FileLock() {
    Unlock();
    if (m_handle >= 0) ::close(m_handle);
}

// The handle is opened once and kept for the object's life, so locking again after Unlock reuses
// it. A failed create_directories is ignored because open then fails and records the reason.
bool FileLock::Open() {
    if (m_handle >= 0) return true;
    std::error_code error;
    std::filesystem::create_directories(m_path.parent_path(), error);
    m_handle = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    m_error = m_handle >= 0 ? std::string() : Why(m_path, "open");
    return m_handle >= 0;
}

bool FileLock::Lock() {
    if (m_held) return true;
    if (!Open()) return false;
    // A signal interrupting the wait gives EINTR and the wait restarts; any other error returns
    // false with the lock not held.
    while (::flock(m_handle, LOCK_EX) != 0) {
        if (errno != EINTR) return false;
    }
    m_held = true;
    return true;
}

bool FileLock::TryLock() {
    if (m_held) return true;
    if (!Open()) return false;
    if (::flock(m_handle, LOCK_EX | LOCK_NB) != 0) return false;
    m_held = true;
    return true;
}

void FileLock::Unlock() {
    if (!m_held) return;
    ::flock(m_handle, LOCK_UN);
    m_held = false;
}

std::string AppendDurably(const std::filesystem::path& path, std::string_view bytes) {
    // O_APPEND puts each write at the current end of the file even with other writers; a missing
    // file is created.
    const int handle = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (handle < 0) return Why(path, "open");
    std::string error;
    if (!WriteAll(handle, bytes))
        error = Why(path, "write");
    else if (::fdatasync(handle) != 0)
        error = Why(path, "sync");
    ::close(handle);
    return error;
}

std::string CheckAppendable(const std::filesystem::path& path) {
    // Without O_CREAT, a missing file counts as not appendable.
    const int handle = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (handle < 0) return Why(path, "write to");
    ::close(handle);
    return {};
}

std::string ReserveSpace(const std::filesystem::path& path, uint64_t bytes) {
    const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (handle < 0) return Why(path, "create");
    std::string error;
    // posix_fallocate returns its error instead of setting errno, hence the copy into errno before
    // Why. A file already longer than `bytes` keeps its length.
    if (const int failed = ::posix_fallocate(handle, 0, static_cast<off_t>(bytes)); failed != 0) {
        errno = failed;
        error = Why(path, "make room in");
    }
    ::close(handle);
    return error;
}

std::string SyncFile(const std::filesystem::path& path) {
    const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) return Why(path, "open");
    std::string error;
    if (::fsync(handle) != 0) error = Why(path, "sync");
    ::close(handle);
    return error;
}

bool SyncFolder(const std::filesystem::path& folder) {
    const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) return false;
    // EINVAL is how a file system that cannot flush a folder reports it.
    const bool ok = ::fsync(handle) == 0 || errno == EINVAL;
    ::close(handle);
    return ok;
}

std::optional<std::filesystem::path> WriteUniqueDurableFile(const std::filesystem::path& folder,
                                                            std::string_view prefix,
                                                            std::string_view bytes,
                                                            const std::filesystem::path& likeFile) {
    // mkstemp creates the file exclusively and rewrites the six X in `name` in place, so `name`
    // then holds the real path.
    std::string name = (folder / (std::string(prefix) + "XXXXXX")).string();
    const int handle = ::mkstemp(name.data());
    if (handle < 0) return std::nullopt;
    // mkstemp makes the file private; the file it is to replace keeps its own permissions.
    struct stat existing {};
    // Only the permission bits are copied. With no likeFile, 0666 less the creation mask gives
    // what a plain new file gets, e.g. 0666 & ~022 = 0644.
    const mode_t mode = ::stat(likeFile.c_str(), &existing) == 0 ? existing.st_mode & 07777
                                                                 : 0666 & ~CreationMask();
    bool ok = ::fchmod(handle, mode) == 0 && WriteAll(handle, bytes) && ::fsync(handle) == 0;
    // close and unlink may overwrite errno, so the value from the first failure is kept and
    // restored for the caller.
    const int saved = errno;
    ok = ::close(handle) == 0 && ok;
    if (!ok) {
        ::unlink(name.c_str());
        errno = saved;
        return std::nullopt;
    }
    return std::filesystem::path(name);
}

}  // namespace velmora
