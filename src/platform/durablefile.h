#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

// Files that survive a crash or a power cut: written whole under a name no other writer uses,
// and flushed to the disk before they are relied on.
namespace velmora::platform {

// Creates a file in the folder whose name is the prefix and an ending no other file there has,
// writes the bytes and flushes them to the disk. The file gets the permissions of `likeFile` when
// that exists, else those a new file gets. Gives its path; nothing when anything failed, and then
// no file is left behind.
std::optional<std::filesystem::path> WriteUniqueDurableFile(const std::filesystem::path& folder,
                                                            std::string_view prefix,
                                                            std::string_view bytes,
                                                            const std::filesystem::path& likeFile);

// Flushes a folder's entries to the disk, so that a file created or renamed in it stays there
// after a power cut. False when the system reports a failure; a file system that cannot flush a
// folder counts as done.
bool SyncFolder(const std::filesystem::path& folder);

}  // namespace velmora::platform
