#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::test {

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // Writes raw bytes to a file under the folder, creating folders.
    std::filesystem::path Write(const std::string& relative, std::string_view bytes) const;
    // Raw bytes of a file under the folder ("" when missing).
    std::string Read(const std::string& relative) const;

  private:
    std::filesystem::path m_path;
};

// GB18030 bytes of a UTF-8 text, for writing fixtures in the code page.
std::string Gb(std::string_view utf8);

}  // namespace velmora::test
