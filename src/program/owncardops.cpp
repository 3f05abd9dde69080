// Program's operations on the cards the user makes.
#include <algorithm>
#include <set>
#include <stdexcept>

#include "core/listfiles.h"
#include "core/text.h"
#include "program/program.h"

namespace velmora {

// Loads the card font once and caches it in m_cardFont. A failed load leaves it null, so the next
// call tries again, and it writes an error that names the font family and file.
const swf::GlyphFont* Program::CardFont(std::string& error) {
    if (!m_cardFont) {
        try {
            m_cardFont = std::make_unique<swf::GlyphFont>(swf::kCardFontFile, swf::kCardFontFamily);
        } catch (const std::exception&) {
            error = std::string("找不到贺卡文字用的字体（") + swf::kCardFontFamily + "，" +
                    swf::kCardFontFile + "）";
            return nullptr;
        }
    }
    return m_cardFont.get();
}

// The first step shared by preview and save: the font, then CheckMadeCard, then the movie bytes.
// Any failure leaves its message in error and returns nothing.
std::optional<std::vector<uint8_t>> Program::OwnCardMovie(const MadeCard& card,
                                                          std::string& error) {
    const swf::GlyphFont* font = CardFont(error);
    if (!font) return std::nullopt;
    error = CheckMadeCard(card, *font);
    if (!error.empty()) return std::nullopt;
    return MakeCardMovie(card, *font);
}

Program::OwnCardResult Program::PreviewOwnCard(const MadeCard& card) {
    OwnCardResult result;
    const auto movie = OwnCardMovie(card, result.error);
    if (!movie) return result;
    // Each preview writes to the other of the two kOwnCardPreviews addresses from the one the last
    // preview used.
    m_previewTurn = !m_previewTurn;
    const char* address = kOwnCardPreviews[m_previewTurn ? 1 : 0];
    const WriteResult written = m_dir.WriteBytes(
        address, std::string_view(reinterpret_cast<const char*>(movie->data()), movie->size()));
    if (!written) {
        result.error = kNotSaved + written.error();
        return result;
    }
    result.address = address;
    return result;
}

Program::OwnCardResult Program::SaveOwnCard(const MadeCard& card, const std::string& category) {
    OwnCardResult result;
    const auto movie = OwnCardMovie(card, result.error);
    if (!movie) return result;
    std::string address;
    {
        // The name is free and taken in one step: another program makes its own.
        const DataLock::Hold hold = m_lock.Acquire();
        address = NextOwnCardAddress(m_dir, m_platform.clock.Today());
        if (const WriteResult written = WriteOwnCard(m_dir, address, card, *movie); !written) {
            result.error = kNotSaved + written.error();
            return result;
        }
    }
    // The files first: a disk too full for them leaves the library as it was, no new category.
    if (UseCategory(category) != CardLibrary::NameCheck::Ok) {
        // The card's files are removed again, so a refused category leaves no card behind.
        RemoveOwnCard(m_dir, address);
        result.error = "无法使用这个类别：" + category;
        return result;
    }
    std::string error;
    // A blank title gives the default name; otherwise the title is trimmed.
    const std::string name = IsBlank(card.title) ? "我的贺卡" : TrimSpaces(card.title);
    // Only Failed undoes the save; any other AddResult counts as saved, and the address is
    // returned.
    if (m_library.AddCardIfNew(name, address, &error, TrimSpaces(category)) ==
        CardLibrary::AddResult::Failed) {
        RemoveOwnCard(m_dir, address);
        result.error = kNotSaved + error;
        return result;
    }
    Notify(&ProgramObserver::OnCardsChanged);
    result.address = address;
    return result;
}

// Only a trimmed address that IsOwnCard accepts is read. A missing or unparsable card.txt gives
// nullopt, while missing music or photos are simply left out.
std::optional<Program::OwnCardInputs> Program::ReadOwnCardInputs(const std::string& address) const {
    const std::string trimmed = TrimSpaces(address);
    if (!IsOwnCard(trimmed)) return std::nullopt;
    const std::string folder = OwnCardInputsFolder(trimmed);
    const auto text = m_dir.ReadBytes(folder + "/card.txt");
    auto card = text ? ParseOwnCardText(*text) : std::nullopt;
    if (!card) return std::nullopt;
    if (const auto music = m_dir.ReadBytes(folder + "/music.mp3"))
        card->music.assign(music->begin(), music->end());
    OwnCardInputs inputs{std::move(*card), {}};
    // Looks for photo1.jpg up to photoN.jpg, with N = kMaxMadeCardPhotos, in number order and
    // skipping gaps; for example, photo1 and photo3 present give two paths.
    for (size_t i = 1; i <= kMaxMadeCardPhotos; ++i) {
        const std::string photo = folder + "/photo" + std::to_string(i) + ".jpg";
        if (m_dir.Exists(photo)) inputs.photos.push_back(m_dir.Resolve(photo));
    }
    return inputs;
}

std::optional<Program::OwnCardInputs> Program::OpenOwnCard(std::optional<size_t> selectedCard) {
    const std::vector<std::string>& urls = m_library.urls();
    // No selection, or an index past the library's urls, gives nullopt and the same notice as an
    // unreadable card.
    auto inputs = selectedCard && *selectedCard < urls.size()
                      ? ReadOwnCardInputs(urls[*selectedCard])
                      : std::nullopt;
    if (!inputs)
        m_platform.prompter.Inform("这张贺卡不是在“制作贺卡”中做的，或者它的照片和文字已经不在了。",
                                   "修改自制贺卡");
    return inputs;
}

// Takes the library's addresses as they were before a change and removes the own-card files that
// nothing refers to any more.
void Program::RemoveUnusedOwnCards(const std::vector<std::string>& addresses) {
    std::set<std::string> gone;
    for (const std::string& address : addresses) {
        const std::string trimmed = TrimSpaces(address);
        if (IsOwnCard(trimmed)) gone.insert(trimmed);
    }
    if (gone.empty()) return;
    // Under the lock, after catching up: a line another program adds meanwhile keeps them.
    const DataLock::Hold hold = m_lock.Acquire();
    // Drops every address still used by a mailbox, by the design's player or by any category file;
    // whatever remains is deleted.
    for (const std::string& movie : MoviesInUse()) gone.erase(TrimSpaces(movie));
    for (const std::string& url : LibraryAddresses()) gone.erase(url);
    for (const std::string& address : gone) RemoveOwnCard(m_dir, address);
}

}  // namespace velmora
