/*
 * Manages the card library: a category list held by the ListStore and, for each category, two
 * parallel files under heka/, one of names and one of addresses. CardLibrary keeps the current
 * category's names and addresses as two vectors of the same length and writes both files together
 * after a change. Most writing methods first take the data lock and call SyncLocked, which rereads
 * the category list and the current files, and then find the card again by name and address rather
 * than by index alone. While the stored list is empty, a one-entry starting list stands in, and it
 * is written for real before the first change to the list.
 */
#include "collections/cardlibrary.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/codepage.h"
#include "core/listfiles.h"
#include "core/text.h"

namespace fs = std::filesystem;

namespace velmora {
namespace {

// A category file holds its entries that are not blank, as any list file does.
std::string CategoryFileText(const std::vector<std::string>& entries) {
    TextList list(TextList::Order::Added);
    for (const auto& entry : entries) {
        // Blank entries are dropped from each file on its own, which is why ReadCategory pads the
        // shorter vector and InsertCard never stores a blank name.
        if (!IsBlank(entry)) list.Add(entry);
    }
    return FormatListText(list);
}

bool ValidIndex(std::optional<size_t> index, size_t size) { return index && *index < size; }

}  // namespace

CardLibrary::CardLibrary(const AppDir& dir, ListStore& store, DataLock& lock, Prompter& prompter)
    : m_dir(dir), m_store(store), m_lock(lock), m_prompter(prompter) {
    // Holds only the first category's name; categories() shows it while the stored list is empty.
    m_startingCategories.Add(kFirstCategoryName);
}

const TextList& CardLibrary::categories() const {
    const TextList& stored = m_store.list(ListId::Categories);
    return stored.empty() ? m_startingCategories : stored;
}

std::string CardLibrary::NamesFile(const std::string& category) {
    return "heka/" + category + ".nam";
}

std::string CardLibrary::AddressesFile(const std::string& category) {
    return "heka/" + category + ".htp";
}

// Returns to the first category and rereads its cards; nothing is written.
void CardLibrary::Open() {
    auto hold = m_lock.Acquire();
    m_store.Sync();
    m_current = 0;
    m_currentName = currentName();
    m_moving = false;
    loadlist5();
}

std::string CardLibrary::currentName() const {
    const TextList& list = categories();
    // An index outside the list gives an empty name.
    if (m_current < 0 || static_cast<size_t>(m_current) >= list.size()) return {};
    return list[static_cast<size_t>(m_current)];
}

std::string CardLibrary::LastAddress() const {
    for (auto it = m_urls.rbegin(); it != m_urls.rend(); ++it) {
        if (!IsBlank(*it)) return *it;
    }
    return {};
}

// The two files are read as a pair: if either is missing or cannot be read, the category is empty,
// so a names file alone shows no cards.
CardLibrary::Cards CardLibrary::ReadCategory(const std::string& name) const {
    Cards cards;
    // A name that cannot be a file name inside heka/ has no files and never gets any.
    if (!IsSafeFileName(name)) return cards;
    if (!m_dir.Exists(NamesFile(name)) || !m_dir.Exists(AddressesFile(name))) return cards;
    auto names = m_dir.ReadText(NamesFile(name));
    auto urls = m_dir.ReadText(AddressesFile(name));
    if (!names || !urls) return cards;
    cards.names = ParseListText(*names);
    cards.urls = ParseListText(*urls);
    // Files of different lengths: an address without a name is shown by the address itself;
    // names without an address get blank entries, which saving leaves out again. Both files
    // keep every line they hold.
    for (size_t i = cards.names.size(); i < cards.urls.size(); ++i)
        cards.names.push_back(cards.urls[i]);
    // For example, 3 names and 5 addresses give names 4 and 5 equal to addresses 4 and 5. With 5
    // names and 3 addresses, two blank addresses are added, so both vectors end at 5.
    if (cards.urls.size() < cards.names.size()) cards.urls.resize(cards.names.size());
    return cards;
}

// Each file's entries go through CategoryFileText and are converted from UTF-8 with
// codepage::FromUtf8 before both are written in one WriteTogether call.
WriteResult CardLibrary::WriteCategory(const std::string& name, const Cards& cards) const {
    if (!IsSafeFileName(name))
        return WriteResult::Failed("no file can be named after the category " + name);
    // The two files of a category go together: a program killed between them would pair the
    // names with other cards' addresses.
    return m_store.WriteTogether(
        {{NamesFile(name), codepage::FromUtf8(CategoryFileText(cards.names))},
         {AddressesFile(name), codepage::FromUtf8(CategoryFileText(cards.urls))}});
}

void CardLibrary::loadlist5() {
    Cards cards = ReadCategory(currentName());
    m_names = std::move(cards.names);
    m_urls = std::move(cards.urls);
}

// Writes under the lock without a sync, so whatever m_names and m_urls hold replaces the files.
WriteResult CardLibrary::savelist5() {
    auto hold = m_lock.Acquire();
    return WriteCategory(currentName(), {m_names, m_urls});
}

// Needs the lock held. Returns true when the category list changed on disk, the current category
// vanished, or its cards differ from those shown. The current index follows the name, so a
// category that moved in the list stays current.
bool CardLibrary::SyncLocked() {
    bool changed = m_store.Sync().test(static_cast<size_t>(ListId::Categories));
    const long index = categories().IndexOf(m_currentName);
    if (index >= 0) {
        m_current = static_cast<int>(index);
    } else {
        // The current category was deleted elsewhere: the first one takes its place.
        m_current = 0;
        m_currentName = currentName();
        m_moving = false;
        changed = true;
    }
    Cards cards = ReadCategory(m_currentName);
    if (cards.names != m_names || cards.urls != m_urls) {
        m_names = std::move(cards.names);
        m_urls = std::move(cards.urls);
        changed = true;
    }
    return changed;
}

bool CardLibrary::Sync() {
    auto hold = m_lock.Acquire();
    return SyncLocked();
}

// Returns false, after telling the user, when the write fails. On success the current index is
// looked up again by name, since the change may have shifted it.
bool CardLibrary::ApplyToCategories(std::vector<ListChange> changes) {
    // The category shown for an empty list is made real before the list changes.
    if (m_store.list(ListId::Categories).empty())
        changes.insert(changes.begin(), ListChange::Add(ListId::Categories, kFirstCategoryName));
    auto applied = m_store.Apply(changes);
    if (!applied.write) {
        Tell(kSaveFailed, applied.write);
        return false;
    }
    const long index = categories().IndexOf(m_currentName);
    if (index >= 0) m_current = static_cast<int>(index);
    return true;
}

std::string CardLibrary::CardName(std::string name, const std::string& url) {
    if (IsBlank(name)) return url;
    return name;
}

void CardLibrary::InsertCard(Cards& cards, Card card) {
    // Saving leaves blank entries out of each file on its own, so a blank name would pair every
    // later card with the name before it: such a card is named by its address. The names
    // without an address stay behind the last card for the same reason.
    card.name = CardName(std::move(card.name), card.url);
    // The card goes at the end, moved back over trailing blank addresses when the card has an
    // address of its own. For example, addresses {a, b, "", ""} give at = 2, so the new card comes
    // before the names that have no address. A card with a blank address still goes to the very
    // end.
    size_t at = cards.urls.size();
    if (!IsBlank(card.url)) {
        while (at > 0 && IsBlank(cards.urls[at - 1])) --at;
    }
    cards.names.insert(cards.names.begin() + static_cast<std::ptrdiff_t>(at), std::move(card.name));
    cards.urls.insert(cards.urls.begin() + static_cast<std::ptrdiff_t>(at), std::move(card.url));
}

std::optional<CardLibrary::Card> CardLibrary::CardAt(std::optional<size_t> index) const {
    if (!ValidIndex(index, m_names.size())) return std::nullopt;
    return Card{m_names[*index], m_urls[*index]};
}

// The hint is tried first, so the usual case costs one comparison. Otherwise the first equal pair
// wins, and with duplicates that can be a row other than the selected one.
std::optional<size_t> CardLibrary::Find(const Card& card, std::optional<size_t> hint) const {
    auto matches = [&](size_t i) { return m_names[i] == card.name && m_urls[i] == card.url; };
    if (ValidIndex(hint, m_names.size()) && matches(*hint)) return hint;
    for (size_t i = 0; i < m_names.size(); ++i) {
        if (matches(i)) return i;
    }
    return std::nullopt;
}

void CardLibrary::Tell(const std::string& message, const WriteResult& result) {
    m_prompter.Inform(result.ok() ? message : message + "\n" + result.error());
}

// Used after the vectors were changed in memory. On failure the user is told and the files are
// read back, which drops the change.
bool CardLibrary::SaveOrTell() {
    const WriteResult result = WriteCategory(m_currentName, {m_names, m_urls});
    if (result) return true;
    m_prompter.Inform(kSaveFailed + m_currentName + "\n" + result.error());
    // What is shown is what the files hold.
    loadlist5();
    return false;
}

// Syncs first, then writes a copy and keeps it only when the write succeeds, so memory never shows
// a card the files lack.
WriteResult CardLibrary::AppendCard(std::string name, std::string url) {
    auto hold = m_lock.Acquire();
    SyncLocked();
    Cards cards{m_names, m_urls};
    InsertCard(cards, {std::move(name), std::move(url)});
    WriteResult result = WriteCategory(m_currentName, cards);
    if (result) {
        m_names = std::move(cards.names);
        m_urls = std::move(cards.urls);
    }
    return result;
}

// When category names a listed category other than the current one, the card goes into that
// category's files and the cards shown stay untouched. Otherwise, even for a name not in the list,
// the current category is used. A duplicate is judged by address alone: an equal address gives
// Present.
CardLibrary::AddResult CardLibrary::AddCardIfNew(std::string name, std::string url,
                                                 std::string* error, const std::string& category) {
    auto hold = m_lock.Acquire();
    SyncLocked();
    WriteResult result;
    if (!category.empty() && category != m_currentName && categories().IndexOf(category) >= 0) {
        Cards cards = ReadCategory(category);
        if (std::find(cards.urls.begin(), cards.urls.end(), url) != cards.urls.end())
            return AddResult::Present;
        InsertCard(cards, {std::move(name), std::move(url)});
        result = WriteCategory(category, cards);
        if (result) return AddResult::Added;
        if (error) *error = result.error();
        return AddResult::Failed;
    }
    for (const std::string& present : m_urls) {
        if (present == url) return AddResult::Present;
    }
    result = AppendCard(std::move(name), std::move(url));
    if (result) return AddResult::Added;
    if (error) *error = result.error();
    return AddResult::Failed;
}

// The first click after StartMove carries the selected card over, and any click ends move mode.
// The target is kept by name, so SyncLocked can find it again after the list changes; nothing
// happens when it is gone or is already current.
void CardLibrary::ClickCategory(std::optional<size_t> selectedCategory,
                                std::optional<size_t> selectedCard) {
    const bool moving = m_moving;
    m_moving = false;
    if (!ValidIndex(selectedCategory, categories().size())) return;
    const std::string target = categories()[*selectedCategory];
    const std::optional<Card> card = moving ? CardAt(selectedCard) : std::nullopt;

    auto hold = m_lock.Acquire();
    SyncLocked();
    const long targetIndex = categories().IndexOf(target);
    if (targetIndex < 0 || targetIndex == m_current) return;
    // The card is looked up again after syncing; if it is no longer there, the click only switches
    // category.
    const std::optional<size_t> at = card ? Find(*card, selectedCard) : std::nullopt;

    if (at) {
        // The receiving category is written first: when that fails, both stay as they were.
        Cards receiving = ReadCategory(target);
        InsertCard(receiving, *card);
        if (WriteResult written = WriteCategory(target, receiving); !written) {
            Tell(kSaveFailed + target, written);
            return;
        }
        m_names.erase(m_names.begin() + static_cast<std::ptrdiff_t>(*at));
        m_urls.erase(m_urls.begin() + static_cast<std::ptrdiff_t>(*at));
        // If the current category cannot be written after the target was, the card is in both
        // categories' files and the user is told the move is half done.
        if (WriteResult written = WriteCategory(m_currentName, {m_names, m_urls}); !written)
            Tell(kMoveHalfDone + m_currentName, written);
    } else {
        // The category left is written again as its files should be (blank lines dropped); it
        // holds nothing that is not on the disk already, so a failure costs nothing.
        (void)WriteCategory(m_currentName, {m_names, m_urls});
    }
    m_current = static_cast<int>(targetIndex);
    m_currentName = target;
    loadlist5();
}

// Switches without the lock or a sync, checking the index only against the list as held now.
bool CardLibrary::OpenCategory(size_t index) {
    if (index >= categories().size()) return false;
    m_current = static_cast<int>(index);
    m_currentName = currentName();
    m_moving = false;
    loadlist5();
    return true;
}

// Only sets move mode and keeps the card's name as marker text; the move itself happens on the
// next ClickCategory.
void CardLibrary::StartMove(std::optional<size_t> selectedCard) {
    if (!ValidIndex(selectedCard, m_names.size())) return;
    m_moving = true;
    m_markerText = m_names[*selectedCard];
}

void CardLibrary::DeleteCard(std::optional<size_t> selectedCard) {
    const std::optional<Card> card = CardAt(selectedCard);
    if (!card) return;
    auto hold = m_lock.Acquire();
    SyncLocked();
    const auto at = Find(*card, selectedCard);
    if (!at) return;
    m_names.erase(m_names.begin() + static_cast<std::ptrdiff_t>(*at));
    m_urls.erase(m_urls.begin() + static_cast<std::ptrdiff_t>(*at));
    SaveOrTell();
}

void CardLibrary::ClearCards() {
    if (m_names.empty()) return;
    auto hold = m_lock.Acquire();
    SyncLocked();
    if (m_names.empty()) return;
    m_names.clear();
    m_urls.clear();
    SaveOrTell();
}

void CardLibrary::RenameCard(std::optional<size_t> selectedCard) {
    const std::optional<Card> card = CardAt(selectedCard);
    if (!card) return;
    // The question is asked before the lock is taken, and the card is found again afterwards, so
    // changes made elsewhere during the question are kept. A blank answer changes nothing.
    std::string answer = m_prompter.Ask("请输入贺卡名称：", "修改名称", card->name);
    if (IsBlank(answer)) return;
    auto hold = m_lock.Acquire();
    SyncLocked();
    const auto at = Find(*card, selectedCard);
    if (!at) return;
    m_names[*at] = std::move(answer);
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

// Names that differ in letter case only share their files, which are found without regard to
// case: such a name counts as taken. A category may take its own name in another case.
bool CardLibrary::IsDuplicate(const std::string& name, std::optional<size_t> self) const {
    const TextList& list = categories();
    for (size_t i = 0; i < list.size(); ++i) {
        // For its own row only an exact match counts. Renaming a category to the very same name is
        // therefore Duplicate, while changing only its letter case passes.
        if (self && i == *self) {
            if (list[i] == name) return true;
        } else if (EqualsIgnoringAsciiCase(list[i], name)) {
            return true;
        }
    }
    return false;
}

CardLibrary::NameCheck CardLibrary::CheckName(const std::string& name,
                                              std::optional<size_t> self) const {
    // Duplicate is reported before Unsafe and TooLong. kMaxNameBytes counts bytes, so a name of
    // multi-byte UTF-8 characters reaches the limit with fewer characters.
    if (IsDuplicate(name, self)) return NameCheck::Duplicate;
    if (!IsSafeFileName(name)) return NameCheck::Unsafe;
    if (name.size() > kMaxNameBytes) return NameCheck::TooLong;
    return NameCheck::Ok;
}

CardLibrary::NameCheck CardLibrary::CreateCategoryNamed(const std::string& answer) {
    // Trimmed before any check, so a name of only spaces is Blank and nothing is written. The
    // write result becomes Ok or Failed.
    const std::string name = TrimSpaces(answer);
    if (name.empty()) return NameCheck::Blank;
    auto hold = m_lock.Acquire();
    SyncLocked();
    const NameCheck check = CheckName(name, std::nullopt);
    if (check != NameCheck::Ok) return check;
    std::vector<ListChange> changes = {ListChange::Add(ListId::Categories, name)};
    if (m_store.list(ListId::Categories).empty())
        changes.insert(changes.begin(), ListChange::Add(ListId::Categories, kFirstCategoryName));
    return m_store.Apply(changes).write ? NameCheck::Ok : NameCheck::Failed;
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
        case NameCheck::TooLong:
            m_prompter.Inform(kCategoryNameTooLong);
            break;
        case NameCheck::Failed:
            m_prompter.Inform(kSaveFailed + TrimSpaces(answer));
            break;
        case NameCheck::Ok:
        case NameCheck::Blank:
            break;
    }
}

void CardLibrary::DeleteCategory(std::optional<size_t> selectedCategory) {
    if (!ValidIndex(selectedCategory, categories().size())) return;
    // The last category may not be deleted. The check is repeated after syncing, since categories
    // may have been deleted elsewhere while the question was open.
    if (categories().size() == 1) {
        m_prompter.Inform(kLastCategory);
        return;
    }
    const std::string name = categories()[*selectedCategory];
    if (!m_prompter.Confirm("你确定删除" + name + "类别吗？", "删除类别")) return;
    auto hold = m_lock.Acquire();
    SyncLocked();
    if (categories().size() == 1) {
        m_prompter.Inform(kLastCategory);
        return;
    }
    // Its files stay in heka/: a category created again under this name shows its cards.
    if (!ApplyToCategories({ListChange::Remove(ListId::Categories, name)})) return;
    // After a deletion the first category becomes current, whichever one was deleted.
    m_current = 0;
    m_currentName = currentName();
    loadlist5();
}

void CardLibrary::RenameCategory(std::optional<size_t> selectedCategory) {
    if (!ValidIndex(selectedCategory, categories().size())) return;
    const std::string old = categories()[*selectedCategory];
    const std::string answer = m_prompter.Ask("请输入要修改的名称", "修改名称", old);
    // A blank answer (or Cancel) keeps the name: the list holds no blank category names.
    if (IsBlank(answer)) return;
    auto hold = m_lock.Acquire();
    SyncLocked();
    const long index = categories().IndexOf(old);
    if (index < 0) return;
    // The check uses the row's index found after syncing, so the case-only rename rule applies to
    // the right row. CheckName never gives Failed or Blank, so those fall to default.
    switch (CheckName(answer, static_cast<size_t>(index))) {
        case NameCheck::Duplicate:
            m_prompter.Inform(kDuplicateCategory);
            return;
        case NameCheck::Unsafe:
            m_prompter.Inform(kUnsafeCategoryName);
            return;
        case NameCheck::TooLong:
            m_prompter.Inform(kCategoryNameTooLong);
            return;
        default:
            break;
    }

    struct Move {
        fs::path from;
        fs::path to;
    };
    std::vector<Move> moves;
    // A name that cannot be a file name never had files, so only the list entry changes. For each
    // file that exists, the target is built in heka/ from the new name. A target that is already
    // present is allowed only when it is the same file, as with a case-only rename on a file
    // system that ignores case.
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
    // Files are renamed one at a time. On the first failure, those already moved are moved back
    // and the user is told, so the rename stops there.
    for (size_t i = 0; i < moves.size(); ++i) {
        std::error_code error;
        fs::rename(moves[i].from, moves[i].to, error);
        if (error) {
            for (size_t k = 0; k < i; ++k) fs::rename(moves[k].to, moves[k].from, error);
            m_prompter.Inform(kRenameFailed);
            return;
        }
    }
    const bool current = m_currentName == old;
    // The list changes last; if that write fails, the files are moved back to match the old name.
    if (!ApplyToCategories({ListChange::Replace(ListId::Categories, old, answer)})) {
        std::error_code error;
        for (const Move& move : moves) fs::rename(move.to, move.from, error);
        return;
    }
    // The shown name and index change only when the renamed category is current. Its cards need no
    // reload, since the files moved with it.
    if (current) {
        m_currentName = answer;
        m_current = static_cast<int>(categories().IndexOf(answer));
    }
}

}  // namespace velmora
