// The file system calls of POSIX systems; another system brings a file of its own.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace velmora {
namespace {

std::string Why(const std::filesystem::path& path, const char* what) {
    return std::string("cannot ") + what + " " + path.string() + ": " + std::strerror(errno);
}

}  // namespace

FileLock::FileLock(std::filesystem::path path) : m_path(std::move(path)) {}

FileLock::~FileLock() {
    Unlock();
    if (m_handle >= 0) ::close(m_handle);
}

bool FileLock::Open() {
    if (m_handle >= 0) return true;
    std::error_code error;
    std::filesystem::create_directories(m_path.parent_path(), error);
    m_handle = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    return m_handle >= 0;
}

bool FileLock::Lock() {
    if (m_held) return true;
    if (!Open()) return false;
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
    const int handle = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (handle < 0) return Why(path, "open");
    std::string error;
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0 && error.empty()) {
        const ssize_t written = ::write(handle, data, left);
        if (written < 0) {
            if (errno != EINTR) error = Why(path, "write");
            continue;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    if (error.empty() && ::fdatasync(handle) != 0) error = Why(path, "sync");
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

void SyncFolder(const std::filesystem::path& folder) {
    const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) return;
    ::fsync(handle);
    ::close(handle);
}

}  // namespace velmora
