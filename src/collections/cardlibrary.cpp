#include "collections/cardlibrary.h"

#include <filesystem>
#include <system_error>

#include "core/listfiles.h"
#include "core/mailaccount.h"

namespace fs = std::filesystem;

namespace velmora {
namespace {

// Every entry that is not blank, each followed by CR LF, then one more CR LF.
std::string CategoryFileText(const std::vector<std::string>& entries) {
    std::string text;
    for (const auto& entry : entries) {
        if (IsBlank(entry)) continue;
        text += entry;
        text += "\r\n";
    }
    text += "\r\n";
    return text;
}

bool ValidIndex(std::optional<size_t> index, size_t size) { return index && *index < size; }

}  // namespace

CardLibrary::CardLibrary(const AppDir& dir, TextList& categories, Prompter& prompter)
    : m_dir(dir), m_categories(categories), m_prompter(prompter) {}

std::string CardLibrary::NamesFile(const std::string& category) {
    return "heka/" + category + ".nam";
}

std::string CardLibrary::AddressesFile(const std::string& category) {
    return "heka/" + category + ".htp";
}

void CardLibrary::Open() {
    if (m_categories.empty()) m_categories.Add(kFirstCategoryName);
    m_current = 0;
    m_moving = false;
    loadlist5();
}

std::string CardLibrary::currentName() const {
    if (m_current < 0 || static_cast<size_t>(m_current) >= m_categories.size()) return {};
    return m_categories[static_cast<size_t>(m_current)];
}

void CardLibrary::loadlist5() {
    const std::string name = currentName();
    m_names.clear();
    m_urls.clear();
    // A name that cannot be a file name inside heka/ has no files and never gets any.
    if (!IsSafeFileName(name)) return;
    if (!m_dir.Exists(NamesFile(name)) || !m_dir.Exists(AddressesFile(name))) return;
    auto names = m_dir.ReadText(NamesFile(name));
    auto urls = m_dir.ReadText(AddressesFile(name));
    if (!names || !urls) return;
    m_names = ParseListText(*names);
    m_urls = ParseListText(*urls);
    // Files of different lengths: an address without a name is shown by the address itself;
    // names without an address get blank entries, which saving leaves out again. Both files
    // keep every line they hold.
    for (size_t i = m_names.size(); i < m_urls.size(); ++i) m_names.push_back(m_urls[i]);
    if (m_urls.size() < m_names.size()) m_urls.resize(m_names.size());
}

void CardLibrary::InsertCard(std::string name, std::string url) {
    // Saving leaves blank entries out of each file on its own, so a blank name would pair every
    // later card with the name before it: such a card is named by its address. The names
    // without an address stay behind the last card for the same reason.
    if (IsBlank(name)) name = url;
    size_t at = m_urls.size();
    if (!IsBlank(url)) {
        while (at > 0 && IsBlank(m_urls[at - 1])) --at;
    }
    m_names.insert(m_names.begin() + static_cast<std::ptrdiff_t>(at), std::move(name));
    m_urls.insert(m_urls.begin() + static_cast<std::ptrdiff_t>(at), std::move(url));
}

bool CardLibrary::savelist5() {
    const std::string name = currentName();
    if (!IsSafeFileName(name)) return false;
    const bool namesWritten = m_dir.WriteText(NamesFile(name), CategoryFileText(m_names));
    const bool urlsWritten = m_dir.WriteText(AddressesFile(name), CategoryFileText(m_urls));
    return namesWritten && urlsWritten;
}

bool CardLibrary::SaveOrTell() {
    if (savelist5()) return true;
    m_prompter.Inform(kSaveFailed + currentName());
    return false;
}

bool CardLibrary::AppendCard(std::string name, std::string url) {
    InsertCard(std::move(name), std::move(url));
    return savelist5();
}

void CardLibrary::ClickCategory(std::optional<size_t> selectedCategory,
                                std::optional<size_t> selectedCard) {
    if (!ValidIndex(selectedCategory, m_categories.size()) ||
        static_cast<int>(*selectedCategory) == m_current) {
        m_moving = false;
        return;
    }
    std::optional<size_t> takenAt;
    std::string takenName;
    std::string takenUrl;
    if (m_moving && ValidIndex(selectedCard, m_names.size())) {
        takenAt = *selectedCard;
        takenName = m_names[*takenAt];
        takenUrl = m_urls[*takenAt];
        m_names.erase(m_names.begin() + static_cast<std::ptrdiff_t>(*takenAt));
        m_urls.erase(m_urls.begin() + static_cast<std::ptrdiff_t>(*takenAt));
    }
    if (!savelist5()) {
        m_prompter.Inform(kSaveFailed + currentName());
        // Leaving would lose what could not be written; a name that can never have files has
        // nothing to keep.
        if (IsSafeFileName(currentName())) {
            if (takenAt) {
                m_names.insert(m_names.begin() + static_cast<std::ptrdiff_t>(*takenAt), takenName);
                m_urls.insert(m_urls.begin() + static_cast<std::ptrdiff_t>(*takenAt), takenUrl);
            }
            m_moving = false;
            return;
        }
    }
    m_current = static_cast<int>(*selectedCategory);
    loadlist5();
    if (takenAt) {
        InsertCard(std::move(takenName), std::move(takenUrl));
        SaveOrTell();
    }
    m_moving = false;
}

bool CardLibrary::OpenCategory(size_t index) {
    if (index >= m_categories.size()) return false;
    m_current = static_cast<int>(index);
    m_moving = false;
    loadlist5();
    return true;
}

void CardLibrary::StartMove(std::optional<size_t> selectedCard) {
    if (!ValidIndex(selectedCard, m_names.size())) return;
    m_moving = true;
    m_markerText = m_names[*selectedCard];
}

void CardLibrary::DeleteCard(std::optional<size_t> selectedCard) {
    if (!ValidIndex(selectedCard, m_names.size())) return;
    m_names.erase(m_names.begin() + static_cast<std::ptrdiff_t>(*selectedCard));
    m_urls.erase(m_urls.begin() + static_cast<std::ptrdiff_t>(*selectedCard));
    SaveOrTell();
}

void CardLibrary::ClearCards() {
    if (m_names.empty()) return;
    m_names.clear();
    m_urls.clear();
    SaveOrTell();
}

void CardLibrary::RenameCard(std::optional<size_t> selectedCard) {
    if (!ValidIndex(selectedCard, m_names.size())) return;
    std::string answer = m_prompter.Ask("请输入贺卡名称：", "修改名称", m_names[*selectedCard]);
    if (IsBlank(answer)) return;
    m_names[*selectedCard] = std::move(answer);
    SaveOrTell();
}

std::string CardLibrary::MovieFor(std::optional<size_t> selectedCard) const {
    if (!ValidIndex(selectedCard, m_urls.size())) return "' ";
    return m_urls[*selectedCard];
}

std::string CardLibrary::CardTooltip(std::optional<size_t> cardUnderPointer) const {
    if (!ValidIndex(cardUnderPointer, m_urls.size())) return {};
    return "保存路径为：" + m_urls[*cardUnderPointer];
}

bool CardLibrary::IsDuplicate(const std::string& name) const {
    return m_categories.IndexOf(name) >= 0;
}

CardLibrary::NameCheck CardLibrary::CreateCategoryNamed(const std::string& answer) {
    const std::string name = TrimSpaces(answer);
    if (name.empty()) return NameCheck::Blank;
    if (IsDuplicate(name)) return NameCheck::Duplicate;
    if (!IsSafeFileName(name)) return NameCheck::Unsafe;
    m_categories.Add(name);
    return NameCheck::Ok;
}

void CardLibrary::CreateCategory() {
    const std::string answer = m_prompter.Ask("请输入新贺卡类别名：", "新增类别", "新类别");
    switch (CreateCategoryNamed(answer)) {
        case NameCheck::Duplicate:
            m_prompter.Inform(kDuplicateCategory);
            break;
        case NameCheck::Unsafe:
            m_prompter.Inform(kUnsafeCategoryName);
            break;
        case NameCheck::Ok:
        case NameCheck::Blank:
            break;
    }
}

void CardLibrary::DeleteCategory(std::optional<size_t> selectedCategory) {
    if (!ValidIndex(selectedCategory, m_categories.size())) return;
    if (m_categories.size() == 1) {
        m_prompter.Inform(kLastCategory);
        return;
    }
    const std::string name = m_categories[*selectedCategory];
    if (!m_prompter.Confirm("你确定删除" + name + "类别吗？", "删除类别")) return;
    // Its files stay in heka/: a category created again under this name shows its cards.
    m_categories.RemoveAt(*selectedCategory);
    m_current = 0;
    loadlist5();
}

void CardLibrary::RenameCategory(std::optional<size_t> selectedCategory) {
    if (!ValidIndex(selectedCategory, m_categories.size())) return;
    const std::string old = m_categories[*selectedCategory];
    const std::string answer = m_prompter.Ask("请输入要修改的名称", "修改名称", old);
    // A blank answer (or Cancel) keeps the name: the list holds no blank category names.
    if (IsBlank(answer)) return;
    if (IsDuplicate(answer)) {
        m_prompter.Inform(kDuplicateCategory);
        return;
    }
    if (!IsSafeFileName(answer)) {
        m_prompter.Inform(kUnsafeCategoryName);
        return;
    }

    struct Move {
        fs::path from;
        fs::path to;
    };
    std::vector<Move> moves;
    if (IsSafeFileName(old)) {
        const fs::path folder = m_dir.Resolve("heka");
        for (const auto& [oldFile, newFile] :
             {std::pair{NamesFile(old), NamesFile(answer)},
              std::pair{AddressesFile(old), AddressesFile(answer)}}) {
            if (!m_dir.Exists(oldFile)) continue;
            const fs::path from = m_dir.Resolve(oldFile);
            // Files kept from a deleted category are never overwritten.
            std::error_code error;
            if (m_dir.Exists(newFile) && !fs::equivalent(m_dir.Resolve(newFile), from, error)) {
                m_prompter.Inform(kRenameTargetExists);
                return;
            }
            moves.push_back({from, folder / fs::path(newFile).filename()});
        }
    }
    for (size_t i = 0; i < moves.size(); ++i) {
        std::error_code error;
        fs::rename(moves[i].from, moves[i].to, error);
        if (error) {
            for (size_t k = 0; k < i; ++k) fs::rename(moves[k].to, moves[k].from, error);
            m_prompter.Inform(kRenameFailed);
            return;
        }
    }
    m_categories.RemoveAt(*selectedCategory);
    m_categories.InsertAt(*selectedCategory, answer);
}

}  // namespace velmora
