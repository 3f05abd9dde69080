#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/appdir.h"
#include "core/datalock.h"
#include "core/liststore.h"
#include "core/textlist.h"
#include "core/writeresult.h"
#include "platform/prompter.h"

namespace velmora {

// The card library: categories (the list List5, kept in dat/list5.dat) and the cards of the
// current category, two parallel lists (names List2, addresses listURL) kept in
// heka/<category>.nam and heka/<category>.htp. Every change is a read of the files as they are
// on disk, the change and a write, under the data folder's lock, so changes another program
// made meanwhile are kept. Operations that need a selection take it as an argument (the index
// selected in the window's list, or nothing) and act on the card shown there.
class CardLibrary {
  public:
    // The category a library without categories starts with.
    static constexpr const char* kFirstCategoryName = "新类别";

    CardLibrary(const AppDir& dir, ListStore& store, DataLock& lock, Prompter& prompter);

    // Start-up: an empty category list gets one category; the first category becomes current
    // and is loaded.
    void Open();

    int currentCategory() const { return m_current; }
    // Name of the current category; empty when there is none.
    std::string currentName() const;
    // An empty category list shows the one category a library starts with; it is written with
    // the first change of the list.
    const TextList& categories() const;
    const std::vector<std::string>& names() const { return m_names; }  // List2
    const std::vector<std::string>& urls() const { return m_urls; }    // listURL
    // The last card that has an address: what the design's player gets after a harvest.
    std::string LastAddress() const;

    // Loads the current category's files (both or none) into the card lists.
    void loadlist5();
    // Writes the current category's card lists to its files.
    WriteResult savelist5();
    // Catches up with the category list and the current category's files as other programs
    // left them. True when what the windows show changed.
    bool Sync();

    // The name a card is listed under: a blank name becomes the address.
    static std::string CardName(std::string name, const std::string& url);
    // Appends a card to the current category and writes its files. A blank name becomes the
    // address; names without an address (files of different lengths) stay last.
    WriteResult AppendCard(std::string name, std::string url);
    enum class AddResult { Added, Present, Failed };
    // The harvester's append: nothing when the category holds the address already (as its
    // files are now). `category`: another category than the current one, when it still exists.
    AddResult AddCardIfNew(std::string name, std::string url, std::string* error = nullptr,
                           const std::string& category = {});

    // A click on a category: switches to it, finishing a move in progress.
    void ClickCategory(std::optional<size_t> selectedCategory, std::optional<size_t> selectedCard);
    // Makes a category current without writing the one that is left.
    bool OpenCategory(size_t index);

    // Moving a card to another category with the marker.
    void StartMove(std::optional<size_t> selectedCard);
    void CancelMove() { m_moving = false; }  // a click on the card list
    bool moving() const { return m_moving; }
    const std::string& moveMarkerText() const { return m_markerText; }

    void DeleteCard(std::optional<size_t> selectedCard);
    void ClearCards();
    void RenameCard(std::optional<size_t> selectedCard);

    // What the design dialog's player plays when a card is opened: the card's address, or
    // "' " (which loads nothing) without a selection.
    std::string MovieFor(std::optional<size_t> selectedCard) const;
    // Tool tip of the card list for the card under the pointer; empty over no card.
    std::string CardTooltip(std::optional<size_t> cardUnderPointer) const;

    // Why a new category name is refused.
    enum class NameCheck { Ok, Blank, Duplicate, Unsafe, TooLong, Failed };
    // "新增类别" with its answer given: trims it, checks it and appends it. Shows no message.
    NameCheck CreateCategoryNamed(const std::string& answer);
    // "新增类别": asks for the name; refusals are shown.
    void CreateCategory();
    // "删除类别".
    void DeleteCategory(std::optional<size_t> selectedCategory);
    // "重命名".
    void RenameCategory(std::optional<size_t> selectedCategory);

    // The files of a category, relative to the data folder.
    static std::string NamesFile(const std::string& category);
    static std::string AddressesFile(const std::string& category);
    // The longest category name, in bytes, whose files can be made: a file name holds 255
    // bytes, and "NAME.nam" is written under a temporary name 32 bytes longer.
    static constexpr size_t kMaxNameBytes = 255 - 4 - 32;

    // Messages.
    static constexpr const char* kDuplicateCategory = "列表中已经有了该类别！";
    static constexpr const char* kLastCategory = "对不起，贺卡列表不能为空！";
    static constexpr const char* kUnsafeCategoryName =
        "类别名称不能是“.”或“..”，也不能含有“/”、“\\”、“:”或控制字符！";
    static constexpr const char* kCategoryNameTooLong = "类别名称太长，无法用作文件名！";
    static constexpr const char* kRenameTargetExists =
        "已有同名的贺卡类别文件，为了不丢失其中的贺卡，不能改用这个名称！";
    static constexpr const char* kRenameFailed = "贺卡类别文件改名失败！";
    static constexpr const char* kSaveFailed = "贺卡类别文件保存失败：";
    static constexpr const char* kMoveHalfDone = "贺卡已经复制到新类别，但无法从原类别中删除：";

  private:
    struct Card {
        std::string name;
        std::string url;
    };
    struct Cards {
        std::vector<std::string> names;
        std::vector<std::string> urls;
    };

    Cards ReadCategory(const std::string& name) const;
    WriteResult WriteCategory(const std::string& name, const Cards& cards) const;
    static void InsertCard(Cards& cards, Card card);
    // The card at a selected position as the window shows it.
    std::optional<Card> CardAt(std::optional<size_t> index) const;
    // Where that card is now, after catching up; nothing when it is gone.
    std::optional<size_t> Find(const Card& card, std::optional<size_t> hint) const;
    // Catches up while the lock is held: the category list, then the current category.
    bool SyncLocked();
    [[nodiscard]] bool ApplyToCategories(std::vector<ListChange> changes);
    bool SaveOrTell();
    void Tell(const std::string& message, const WriteResult& result);
    // A name that is taken: by another category in any letter case, or by this one exactly.
    bool IsDuplicate(const std::string& name, std::optional<size_t> self) const;
    NameCheck CheckName(const std::string& name, std::optional<size_t> self) const;

    const AppDir& m_dir;
    ListStore& m_store;
    DataLock& m_lock;
    Prompter& m_prompter;
    int m_current = 0;
    std::string m_currentName;
    std::vector<std::string> m_names;
    std::vector<std::string> m_urls;
    bool m_moving = false;
    std::string m_markerText;
    TextList m_startingCategories;
};

}  // namespace velmora
