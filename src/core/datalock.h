#pragma once

#include <memory>

#include "core/appdir.h"
#include "platform/files.h"

namespace velmora {

// The lock of a data folder (dat/velmora.lock): every program that changes the folder's files
// holds it while it reads the files as they are, changes them and writes them, so two programs
// never write back what the other changed. Holds nest within one process.
class DataLock {
  public:
    static constexpr const char* kLockFile = "dat/velmora.lock";

    explicit DataLock(const AppDir& dir);

    class [[nodiscard]] Hold {
      public:
        explicit Hold(DataLock* lock) : m_lock(lock) {}
        Hold(Hold&& other) noexcept : m_lock(other.m_lock) { other.m_lock = nullptr; }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        Hold& operator=(Hold&&) = delete;
        ~Hold() {
            if (m_lock) m_lock->Release();
        }

      private:
        DataLock* m_lock;
    };

    // Waits for the lock. When the lock file cannot be made (a folder that cannot be written)
    // the program goes on without it: its writes fail on their own.
    Hold Acquire();

  private:
    void Release();

    std::unique_ptr<FileLock> m_file;
    int m_depth = 0;
};

}  // namespace velmora
