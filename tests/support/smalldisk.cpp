#include "support/smalldisk.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/files.h"

namespace velmora::test {

namespace fs = std::filesystem;

SmallDisk::~SmallDisk() {
    if (!m_folder.empty()) (void)std::system(("umount '" + m_folder.string() + "'").c_str());
}

bool SmallDisk::Mount(const fs::path& folder, const fs::path& spare, uint64_t size_kib) {
    fs::copy(folder, spare, fs::copy_options::recursive);
    const std::string mount = "mount -t tmpfs -o size=" + std::to_string(size_kib) + "k tmpfs '" +
                              folder.string() + "' 2>/dev/null";
    if (std::system(mount.c_str()) != 0) return false;
    m_folder = folder;
    fs::copy(spare, folder, fs::copy_options::recursive);
    return true;
}

void SmallDisk::LeaveFree(uint64_t bytes) const {
    const fs::path filler = m_folder / "filler";
    std::error_code error;
    fs::resize_file(filler, 0, error);
    const uint64_t free = fs::space(m_folder).available;
    if (free > bytes) (void)ReserveSpace(filler, free - bytes);
}

}  // namespace velmora::test
