#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// What the file system offers beyond the standard library: locks between processes and writes
// that are on the disk when the call returns.
namespace velmora {

// An exclusive lock on a file, shared by every process that locks the same file. The system
// drops it when the process ends, however it ends. One lock object per file and process.
class FileLock {
  public:
    explicit FileLock(std::filesystem::path path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Waits until the lock is held. False when the lock file cannot be made.
    bool Lock();
    // False at once when another process holds it.
    bool TryLock();
    void Unlock();
    bool Held() const { return m_held; }
    // Why the lock file could not be made or opened the last time it was tried (a folder that
    // cannot be written); empty when it could.
    const std::string& error() const { return m_error; }

  private:
    bool Open();

    std::filesystem::path m_path;
    std::string m_error;
    int m_handle = -1;
    bool m_held = false;
};

// Appends the bytes with one write and waits until they are on the disk. Empty when it worked,
// else why not.
[[nodiscard]] std::string AppendDurably(const std::filesystem::path& path, std::string_view bytes);

// Whether the file could be appended to now (it is opened for it, nothing is written). Empty
// when it could, else why not.
[[nodiscard]] std::string CheckAppendable(const std::filesystem::path& path);

// Makes the file take at least `bytes` of the disk, allocated, so that removing it frees that
// much. Empty when it worked, else why not (no space left, a read-only file system).
[[nodiscard]] std::string ReserveSpace(const std::filesystem::path& path, uint64_t bytes);

// Waits until the file's bytes are on the disk. Empty when it worked, else why not.
[[nodiscard]] std::string SyncFile(const std::filesystem::path& path);

// Waits until a folder's entries (a rename, a new file) are on the disk. False when the system
// reports a failure; a file system that cannot flush a folder counts as done.
[[nodiscard]] bool SyncFolder(const std::filesystem::path& folder);

// Creates a file in the folder whose name is the prefix and an ending no other file there has,
// writes the bytes and flushes them to the disk. The file gets the permissions of `likeFile` when
// that exists, else those a new file gets. Gives its path; nothing when anything failed (errno
// says why), and then no file is left behind.
[[nodiscard]] std::optional<std::filesystem::path> WriteUniqueDurableFile(
    const std::filesystem::path& folder, std::string_view prefix, std::string_view bytes,
    const std::filesystem::path& likeFile);

}  // namespace velmora
