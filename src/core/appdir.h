#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "core/writeresult.h"

namespace velmora {

// The data folder: every data path is relative to it ("dat/list1.dat", or the older
// "\dat\list1.dat"). Names on disk are matched without regard to ASCII letter case, so a file
// written as "List5.dat" is the one read as "list5.dat".
class AppDir {
  public:
    explicit AppDir(std::filesystem::path root);

    const std::filesystem::path& root() const { return m_root; }

    // The path on disk for a relative path: each component that exists under another letter
    // case is taken as it is on disk; the rest is taken as given.
    std::filesystem::path Resolve(std::string_view relative) const;

    bool Exists(std::string_view relative) const;

    // Whole file as raw bytes; nothing when it is missing or unreadable.
    std::optional<std::string> ReadBytes(std::string_view relative) const;
    // Whole file decoded from the code page to UTF-8.
    std::optional<std::string> ReadText(std::string_view relative) const;

    // Writes the whole file through a temporary file in the same folder renamed over the old
    // one, creating missing folders. When anything failed the old file is untouched and the
    // result says why.
    WriteResult WriteBytes(std::string_view relative, std::string_view bytes) const;
    // UTF-8 text written in the code page.
    WriteResult WriteText(std::string_view relative, std::string_view utf8) const;

    // Names (as on disk) of the regular files in a folder whose name ends with the suffix,
    // compared without letter case, sorted by their bytes.
    std::vector<std::string> ListFiles(std::string_view relativeFolder,
                                       std::string_view suffix) const;

  private:
    std::filesystem::path m_root;
};

// True when a name a user chose (a style, a category) can be the stem of a file inside its
// folder: not empty, not "." or "..", and without "/", "\\", ":" or control characters.
bool IsSafeFileName(std::string_view name);

// A whole regular file as raw bytes; nothing when it is missing, not a regular file, larger than
// maxSize or unreadable.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path,
                                         std::uintmax_t maxSize = UINTMAX_MAX);

// Writes bytes to a path atomically and durably: a temporary file of a unique name in the same
// folder, flushed to the disk, renamed over the old file, and the folder flushed. On failure the
// old file is untouched, unless only the last flush failed.
WriteResult WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// How the data folder was chosen.
struct AppDirChoice {
    std::filesystem::path path;
    enum class Source { CommandLine, Environment, ProgramFolder, UserFolder } source;
    bool seeded = false;  // the per-user folder was created from the seed now
};

// Inputs of the data folder choice, filled by the platform layer.
struct AppDirInputs {
    std::optional<std::string> commandLine;  // --appdir DIR
    std::optional<std::string> environment;  // VELMORA_HOME
    std::filesystem::path programFolder;     // folder of the executable
    std::filesystem::path userFolder;        // e.g. ~/.local/share/Velmora
    std::filesystem::path seedFolder;        // installed copy of data/
};

// --appdir, then VELMORA_HOME, then the program folder when it holds a writable dat/, else the
// per-user folder, seeded from the seed folder when it has no dat/ yet. Throws
// std::runtime_error with a readable message when a named folder does not exist.
AppDirChoice ChooseAppDir(const AppDirInputs& inputs);

}  // namespace velmora
