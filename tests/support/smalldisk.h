#pragma once

#include <cstdint>
#include <filesystem>

namespace velmora::test {

// A folder moved onto a small file system of its own (a tmpfs, as root) for the object's life,
// to meet a full disk for real. Mount() is false where no tmpfs can be had (not root).
class SmallDisk {
  public:
    SmallDisk() = default;
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Mounts `size_kib` KiB over `folder` and copies back what it held (kept meanwhile in
    // `spare`, a folder of the caller's that must not exist yet).
    bool Mount(const std::filesystem::path& folder, const std::filesystem::path& spare,
               uint64_t size_kib);
    // Leaves that many bytes free: a file of its own takes the rest.
    void LeaveFree(uint64_t bytes) const;

  private:
    std::filesystem::path m_folder;
};

}  // namespace velmora::test
