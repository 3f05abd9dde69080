// Program's operations on the cards the user makes.
#include <stdexcept>

#include "core/text.h"
#include "program/program.h"

namespace velmora {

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
    if (UseCategory(category) != CardLibrary::NameCheck::Ok) {
        result.error = "无法使用这个类别：" + category;
        return result;
    }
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
    std::string error;
    const std::string name = IsBlank(card.title) ? "我的贺卡" : TrimSpaces(card.title);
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

}  // namespace velmora
