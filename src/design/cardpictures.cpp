/*
 * Stores and finds each card address's GIF picture through the AppDir, and deletes pictures that
 * no address in use still names.
 */
#include "design/cardpictures.h"

#include <set>
#include <system_error>

#include "core/text.h"
#include "mail/cardpicture.h"

namespace velmora {

std::optional<std::string> CardPictures::Find(std::string_view movie) const {
    if (IsBlank(movie)) return std::nullopt;
    const std::filesystem::path path = m_dir.Resolve(PicturePath(movie));
    auto bytes = ReadFileBytes(path, kPictureSizeLimit);
    // A file that is present but over the size limit, or is not a GIF, counts as no picture.
    if (!bytes || !GifSize(*bytes)) return std::nullopt;
    return bytes;
}

WriteResult CardPictures::Save(std::string_view movie, std::string_view gif) const {
    return m_dir.WriteBytes(PicturePath(movie), gif);
}

size_t CardPictures::RemoveUnused(const std::vector<std::string>& inUse) const {
    std::set<std::string> kept;
    for (const std::string& movie : inUse) {
        const std::string path = PicturePath(movie);
        // Pictures are compared by file name alone: the part after the last '/', or the whole path
        // if it has none.
        kept.insert(path.substr(path.rfind('/') + 1));
    }
    size_t removed = 0;
    const std::filesystem::path folder = m_dir.Resolve(kPictureFolder);
    for (const std::string& name : m_dir.ListFiles(kPictureFolder, ".gif")) {
        // Only files this program names; anything else a user put there stays.
        if (!IsPictureFileName(name) || kept.count(name)) continue;
        std::error_code error;
        // A file that cannot be removed is skipped without notice and not counted.
        if (std::filesystem::remove(folder / name, error)) ++removed;
    }
    return removed;
}

}  // namespace velmora
