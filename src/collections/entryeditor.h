#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/liststore.h"
#include "core/textlist.h"

namespace velmora {

// Texts of the entry dialog.
namespace entrytext {
inline constexpr const char* kCaption = "                  添加信息 ";
inline constexpr const char* kContactName = "昵称：";
inline constexpr const char* kContactAddress = "邮箱地址：";
inline constexpr const char* kContactDates =
    "纪念日（每行一个，如“生日 1985/03/12”“结婚纪念日 农历08/15”）：";
inline constexpr const char* kSiteName = "网站名称：";
inline constexpr const char* kSiteAddress = "网址：";
inline constexpr const char* kAdd = "增加";
inline constexpr const char* kChange = "修改";
inline constexpr const char* kCancel = "取消";
// What a freshly loaded dialog shows before an opening operation sets its captions.
inline constexpr const char* kLoadedName = "昵称";
inline constexpr const char* kLoadedAddress = "邮箱";
inline constexpr const char* kLoadedOk = "确定";
// A "|" in a contact would move the split, or go on into a card's line and move its fields.
inline constexpr const char* kBarInContact = "邮箱地址中不能含有“|”！";
inline constexpr const char* kBarInNickname = "昵称中不能含有“|”！";
}  // namespace entrytext

// The entry dialog's state (Form1): two fields that add or change a contact of the address book or
// a favourite site. Its mode is read from the first label's caption and its action from the OK
// button's caption at the moment OK is pressed, so a dialog reopened for the other list in the
// meantime works on that list.
class EntryEditor {
  public:
    enum class OkResult { Ignored, Added, Changed, Refused };
    struct Outcome {
        OkResult result = OkResult::Ignored;
        std::optional<ListChange> change;     // what to make in the target list
        std::string refusal;                  // the message, when refused
        std::vector<ListChange> dateChanges;  // a contact's dates, made with `change`
    };

    bool open() const { return m_open; }
    const std::string& firstLabel() const { return m_firstLabel; }    // Label1(0)
    const std::string& secondLabel() const { return m_secondLabel; }  // Label1(1)
    const std::string& firstField() const { return m_firstField; }    // Text1(0)
    const std::string& secondField() const { return m_secondField; }  // Text1(1)
    const std::string& okCaption() const { return m_okCaption; }      // Command1
    void SetFirstField(std::string text) { m_firstField = std::move(text); }
    void SetSecondField(std::string text) { m_secondField = std::move(text); }
    // A contact's yearly dates, one a line ("生日 1985/03/12"); only a contact has them.
    bool showsDates() const { return m_firstLabel == entrytext::kContactName; }
    const std::string& datesField() const { return m_datesField; }
    void SetDatesField(std::string text) { m_datesField = std::move(text); }

    // xinzenglianxiren: empty fields, contact captions, "增加".
    void OpenToAddContact();
    // xiugailianxiren: the selected contact in the fields, its dates with them, "修改". Nothing
    // (false) without a selection.
    bool OpenToChangeContact(const TextList& contacts, int selected,
                             const TextList& dates = TextList());
    // jiarushou.
    void OpenToAddSite();
    // xiugaixinxi: as for a contact, except that an entry without "|" leaves the name field
    // as it was.
    bool OpenToChangeSite(const TextList& sites, int selected);

    // Command1. Silently ignored when the first label names neither list, when either field is
    // blank, or when a change finds nothing selected in the target list; refused when a
    // contact's address holds a "|". Otherwise the entry (fields as typed) is to replace the
    // target list's selected entry in place ("修改") or to be added: a contact at its sorted
    // place, a site at the end. The dialog stays open as it is.
    // A contact's dates that cannot be read refuse it too. A changed contact's dates become
    // what the field says, under its new address; an added one's replace what its address had
    // only when some are given. Dates stay with an address another contact still has.
    Outcome Ok(const TextList& contacts, int selectedContact, const TextList& sites,
               int selectedSite, const TextList& dates = TextList()) const;

    // Command2: the dialog goes, with what was typed; the next opening loads it afresh.
    void Close() { *this = EntryEditor(); }

  private:
    void OpenToAdd(const char* firstLabel, const char* secondLabel);
    bool OpenToChange(const std::string* entry, const char* firstLabel, const char* secondLabel);

    bool m_open = false;
    std::string m_firstLabel = entrytext::kLoadedName;
    std::string m_secondLabel = entrytext::kLoadedAddress;
    std::string m_firstField;
    std::string m_secondField;
    std::string m_datesField;
    std::string m_okCaption = entrytext::kLoadedOk;
};

}  // namespace velmora
