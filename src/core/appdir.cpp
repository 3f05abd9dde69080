/*
 * Locates data files under a root folder, matching names without ASCII letter case, and reads and
 * writes them whole, converting text between the code page and UTF-8. Every AppDir access goes
 * through Resolve, so a write lands on the file already on disk under another case instead of
 * beside it. Writes go through WriteFileAtomically: a temporary file is renamed over the old one
 * and synced with its folder. ChooseAppDir picks the root from the command line, the environment,
 * the program folder or a per-user folder seeded on first use.
 */
#include "core/appdir.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "core/codepage.h"
#include "core/text.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace velmora {
namespace {

// Either slash separates, and empty components are dropped. So "\dat\list1.dat", "dat/list1.dat"
// and "dat//list1.dat" all give the same two parts.
std::vector<std::string> SplitRelative(std::string_view relative) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : relative) {
        if (c == '/' || c == '\\') {
            if (!current.empty()) parts.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(std::move(current));
    return parts;
}

// The entry of a folder whose name equals the wanted one without regard to case; an exact match
// wins over a folded one.
std::optional<std::string> FindEntry(const fs::path& folder, const std::string& wanted) {
    std::error_code error;
    if (fs::exists(folder / wanted, error)) return wanted;
    std::optional<std::string> found;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        // Among several case variants the bytewise smallest wins, so the choice does not depend on
        // directory order: for "list5.dat", "LIST5.dat" beats "List5.dat". An error while listing
        // ends the walk with what was found so far.
        if (EqualsIgnoringAsciiCase(name, wanted) && (!found || name < *found)) found = name;
    }
    return found;
}

fs::path FolderOf(const fs::path& path) {
    // A bare file name has no parent path, so "." stands in as its folder, giving
    // create_directories and SyncFolder a path.
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// Writability is tested by creating a probe file; the stream closes at the end of its block,
// before the removal. A removal that fails still counts as writable.
bool IsWritableFolder(const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) return false;
    const fs::path probe = folder / ".velmora-write-probe";
    {
        std::ofstream out(probe, std::ios::binary);
        if (!out) return false;
    }
    fs::remove(probe, error);
    return true;
}

}  // namespace

bool IsSafeFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '/' || c == '\\' || c == ':' || IsControlCharacter(c);
    });
}

std::optional<std::string> ReadFileBytes(const fs::path& path, std::uintmax_t maxSize) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    // The size is looked up only when a limit is given.
    if (maxSize != UINTMAX_MAX) {
        const auto size = fs::file_size(path, error);
        if (error || size > maxSize) return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // bad() catches a read that failed partway through the file.
    if (in.bad()) return std::nullopt;
    return std::move(buffer).str();
}

AppDir::AppDir(fs::path root) : m_root(std::move(root)) {}

fs::path AppDir::Resolve(std::string_view relative) const {
    const std::vector<std::string> parts = SplitRelative(relative);
    fs::path path = m_root;
    // A path there as given is the answer (an exact name wins over a folded one): one look
    // instead of one per folder.
    for (const std::string& part : parts) path /= part;
    std::error_code error;
    if (fs::exists(path, error)) return path;
    path = m_root;
    bool onDisk = true;
    // Once a component is not found, onDisk stays false and the rest is appended as given, since
    // nothing can be listed inside a folder that is not there. With "DAT" on disk and no
    // list9.dat, "dat/list9.dat" resolves to root/DAT/list9.dat.
    for (const std::string& part : parts) {
        if (onDisk) {
            if (auto entry = FindEntry(path, part)) {
                path /= *entry;
                continue;
            }
            onDisk = false;
        }
        path /= part;
    }
    return path;
}

bool AppDir::Exists(std::string_view relative) const {
    std::error_code error;
    return fs::exists(Resolve(relative), error);
}

std::optional<std::string> AppDir::ReadBytes(std::string_view relative) const {
    // No size limit is passed, so the whole file is read however large it is.
    return ReadFileBytes(Resolve(relative));
}

std::optional<std::string> AppDir::ReadText(std::string_view relative) const {
    auto bytes = ReadBytes(relative);
    if (!bytes) return std::nullopt;
    return codepage::ToUtf8(*bytes);
}

WriteResult AppDir::WriteBytes(std::string_view relative, std::string_view bytes) const {
    // Resolving first makes a rewrite of "list5.dat" replace an existing "List5.dat".
    return WriteFileAtomically(Resolve(relative), bytes);
}

WriteResult AppDir::WriteText(std::string_view relative, std::string_view utf8) const {
    return WriteBytes(relative, codepage::FromUtf8(utf8));
}

std::vector<std::string> AppDir::ListFiles(std::string_view relativeFolder,
                                           std::string_view suffix) const {
    std::vector<std::string> names;
    std::error_code error;
    // A listing error ends the walk with the names gathered so far.
    for (fs::directory_iterator it(Resolve(relativeFolder), error), end; !error && it != end;
         it.increment(error)) {
        std::error_code typeError;
        // An entry whose type cannot be read is skipped.
        if (!it->is_regular_file(typeError)) continue;
        std::string name = it->path().filename().string();
        // An empty suffix matches every regular file.
        if (name.size() >= suffix.size() &&
            EqualsIgnoringAsciiCase(std::string_view(name).substr(name.size() - suffix.size()),
                                    suffix)) {
            names.push_back(std::move(name));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

WriteResult WriteFileAtomically(const fs::path& path, std::string_view bytes) {
    auto failed = [&path](const std::string& why) {
        return WriteResult::Failed("cannot write " + path.string() + ": " + why);
    };
    const fs::path folder = FolderOf(path);
    std::error_code error;
    // createdFolder is true only when a folder was actually made; that folder's own parent is then
    // synced too.
    const bool createdFolder = fs::create_directories(folder, error);
    if (error) return failed(error.message());
    // A name of its own, so that two programs writing the same file never share a temporary
    // file; flushed before the rename, so the new name never points at a file not yet written.
    const std::optional<fs::path> temp =
        WriteUniqueDurableFile(folder, path.filename().string() + ".tmp", bytes, path);
    if (!temp) return failed(std::strerror(errno));
    fs::rename(*temp, path, error);
    if (error) {
        std::error_code ignored;
        // The temporary file is removed so a failed rename leaves only the old file behind.
        fs::remove(*temp, ignored);
        return failed(error.message());
    }
    // The rename, and a folder made for the file, reach the disk with the folders that hold them.
    if (createdFolder && !SyncFolder(FolderOf(folder))) return failed(std::strerror(errno));
    if (!SyncFolder(folder)) return failed(std::strerror(errno));
    return {};
}

AppDirChoice ChooseAppDir(const AppDirInputs& inputs) {
    using Source = AppDirChoice::Source;
    std::error_code error;
    // A folder named on the command line must exist; it is not checked for writability.
    if (inputs.commandLine) {
        fs::path path(*inputs.commandLine);
        if (!fs::is_directory(path, error))
            throw std::runtime_error("data folder does not exist: " + path.string());
        return {path, Source::CommandLine, false};
    }
    // An empty VELMORA_HOME counts as unset.
    if (inputs.environment && !inputs.environment->empty()) {
        fs::path path(*inputs.environment);
        if (!fs::is_directory(path, error))
            throw std::runtime_error("VELMORA_HOME names no folder: " + path.string());
        return {path, Source::Environment, false};
    }
    if (!inputs.programFolder.empty()) {
        AppDir programDir(inputs.programFolder);
        // The program folder is used only when its dat, found in any letter case, is a writable
        // folder.
        if (IsWritableFolder(programDir.Resolve("dat")))
            return {inputs.programFolder, Source::ProgramFolder, false};
    }
    const fs::path& user = inputs.userFolder;
    if (user.empty()) throw std::runtime_error("no per-user data folder is known");
    bool seeded = false;
    // A user folder that already has dat is used as it is and never seeded again.
    if (!fs::is_directory(AppDir(user).Resolve("dat"), error)) {
        fs::create_directories(user, error);
        if (error) throw std::runtime_error("cannot create data folder " + user.string());
        if (!inputs.seedFolder.empty() && fs::is_directory(inputs.seedFolder, error)) {
            // skip_existing keeps any file already in the user folder rather than overwriting it
            // with the seed's copy.
            fs::copy(inputs.seedFolder, user,
                     fs::copy_options::recursive | fs::copy_options::skip_existing, error);
            if (error)
                throw std::runtime_error("cannot copy " + inputs.seedFolder.string() + " to " +
                                         user.string() + ": " + error.message());
        }
        fs::create_directories(user / "dat", error);
        // seeded is set whenever dat was missing, whether or not a seed folder was there to copy.
        seeded = true;
    }
    return {user, Source::UserFolder, seeded};
}

}  // namespace velmora
