/*
 * Creates a uniquely named folder under the system's temporary folder and deletes it, with all its
 * contents, on destruction. Write and Read resolve relative names against that folder in binary
 * mode. Gb passes text through codepage::FromUtf8.
 */
#include "support/tempdir.h"

#include <fstream>
#include <random>
#include <sstream>

#include "core/codepage.h"

namespace fs = std::filesystem;

namespace velmora::test {

TempDir::TempDir() {
    std::random_device device;
    for (;;) {
        m_path = fs::temp_directory_path() / ("velmora-test-" + std::to_string(device()));
        // create_directory returns false when the name already exists, so a clash draws a new
        // random number and tries again. Other failures throw.
        if (fs::create_directory(m_path)) break;
    }
}

TempDir::~TempDir() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code error;
    fs::remove_all(m_path, error);
}

fs::path TempDir::Write(const std::string& relative, std::string_view bytes) const {
    const fs::path path = m_path / relative;
    fs::create_directories(path.parent_path());
    // trunc discards whatever an earlier Write left in the file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::string TempDir::Read(const std::string& relative) const {
    std::ifstream in(m_path / relative, std::ios::binary);
    std::ostringstream buffer;
    // rdbuf copies the whole file into the buffer in one step.
    buffer << in.rdbuf();
    return std::move(buffer).str();
}

std::string Gb(std::string_view utf8) { return codepage::FromUtf8(utf8); }

}  // namespace velmora::test
