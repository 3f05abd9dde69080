#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/appdir.h"
#include "core/date.h"
#include "core/textlist.h"
#include "design/flashplayer.h"
#include "mail/cardrecord.h"
#include "mail/cardtemplate.h"
#include "platform/prompter.h"

namespace velmora {

// Texts of the card design dialog.
namespace designtext {
inline constexpr const char* kDefaultSubject = "你的朋友给你发来了贺卡";
inline constexpr const char* kBadAddress = "您填写的邮件地址有误，请重新填写！";
inline constexpr const char* kSendTitle = "发送贺卡";
inline constexpr const char* kNoRecipient = "您没有填写收信人地址！";
inline constexpr const char* kNoFlash = "您还没有选择一张Flash贺卡,你确定要发送吗？";
inline constexpr const char* kPreviewFailed = "无法写入预览页面：";
inline constexpr const char* kSaveTitle = "保存到草稿箱";
// A "|" would split the card's line and send the card elsewhere: "“主题”中不能含有“|”…".
inline constexpr const char* kBarBefore = "“";
inline constexpr const char* kBarAfter = "”中不能含有“|”，请修改后再试！";
inline constexpr const char* kNoSuchDate = "发送日期不存在，请重新选择日期！";
// The boxes, as the dialog labels them.
inline constexpr const char* kRecipientsBox = "收信人地址";
inline constexpr const char* kSubjectBox = "主题";
inline constexpr const char* kRecipientNickBox = "收件人昵称";
inline constexpr const char* kSenderNickBox = "发件人昵称";
inline constexpr const char* kGreetingBox = "贺词";
inline constexpr const char* kFlashBox = "Flash贺卡地址";
inline constexpr const char* kNoCardMovie = velmora::kNoCardMovie;
}  // namespace designtext

// The greeting a new card starts with: fifteen lines joined by CR LF.
const std::string& DefaultGreeting();

// The preview page is written here, in the code page.
inline constexpr const char* kPreviewFile = "temp.htm";

// The card being composed (the card design dialog, Form4): every control's content and the
// operations behind its buttons. It also holds the catalogues that rendering looks entries up
// in. Selections are positions, -1 for none.
class CardDesign {
  public:
    // Creation: catalogues and styles from the data folder, the year list from today's year to
    // ten years on, today's month and day selected, the account's nickname as sender.
    CardDesign(const AppDir& dir, Date today, std::string senderNick);

    // Called after every change made by an operation (not by the setters), so a window can
    // show it.
    void SetOnChanged(std::function<void()> onChanged) { m_onChanged = std::move(onChanged); }

    // getaddress and the entry Text2.
    const std::vector<std::string>& recipients() const { return m_recipients; }
    const std::string& addressEntry() const { return m_addressEntry; }
    void SetAddressEntry(std::string text) { m_addressEntry = std::move(text); }

    const std::string& subject() const { return m_subject; }
    void SetSubject(std::string text) { m_subject = std::move(text); }
    const std::string& recipientNick() const { return m_recipientNick; }  // Text1
    void SetRecipientNick(std::string text) { m_recipientNick = std::move(text); }
    const std::string& senderNick() const { return m_senderNick; }  // Text3
    void SetSenderNick(std::string text) { m_senderNick = std::move(text); }
    // txtMessage: lines separated by CR LF.
    const std::string& greeting() const { return m_greeting; }
    void SetGreeting(std::string text) { m_greeting = std::move(text); }

    // Combo3(0..2). The day list offers the days of the chosen month; a day past its end
    // becomes its last day when the month or year changes.
    const std::vector<std::string>& years() const { return m_years; }
    static const std::vector<std::string>& Months();
    const std::vector<std::string>& Days() const;
    int yearIndex() const { return m_yearIndex; }
    int monthIndex() const { return m_monthIndex; }
    int dayIndex() const { return m_dayIndex; }
    void SelectYear(int index);
    void SelectMonth(int index);
    void SelectDay(int index) { m_dayIndex = ValidOrNone(index, Days().size()); }
    // Selects a whole date; a year outside the year list is added to it at its place.
    void SelectDate(const Date& date);
    // The chosen date, nothing while it is incomplete.
    std::optional<Date> ChosenDate() const;
    // Shown beside the date: its lunar date and the festivals on it ("农历八月十五 中秋节");
    // empty without a date.
    std::string DateNote() const;

    // Combo1 (paper), Combo2 (music), Combo4 (style). The value of a paper or music entry is
    // the one at the shown name's position: the hidden lists follow the shown ones.
    const CardCatalogues& catalogues() const { return m_catalogues; }
    int paperIndex() const { return m_paperIndex; }
    int musicIndex() const { return m_musicIndex; }
    int styleIndex() const { return m_styleIndex; }
    void SelectPaper(int index) {
        m_paperIndex = ValidOrNone(index, m_catalogues.papers.names.size());
    }
    void SelectMusic(int index) {
        m_musicIndex = ValidOrNone(index, m_catalogues.music.names.size());
    }
    void SelectStyle(int index) { m_styleIndex = ValidOrNone(index, m_catalogues.styles.size()); }
    std::string PaperValue() const;
    std::string MusicValue() const;
    std::string StyleName() const;

    FlashPlayer& player() { return m_player; }
    const FlashPlayer& player() const { return m_player; }

    enum class AddResult { Ignored, Added, Refused };
    // "添加" and Enter in the entry: a blank entry is ignored; one holding "@" is added as
    // typed; anything else is refused with the message (the window then puts the focus into
    // the entry).
    AddResult AddRecipient(Prompter& prompter);
    // "删除地址": nothing for a position outside the list.
    void RemoveAddress(int index);
    // "清空地址".
    void ClearAddresses();
    // The address book's insert contact: the nickname and one more address.
    void InsertContact(std::string nickname, std::string address);
    // The greetings' insert: the whole greeting text replaced.
    void InsertGreeting(std::string text);

    // The record the dialog's contents make.
    CardDraft Draft() const;
    std::string BuildRecord() const { return BuildCardRecord(Draft()); }
    // A Flash address that is blank or holds only quotes and spaces (what the player gets when
    // a card is opened with none selected) is no card.
    bool HasCard() const;

    // What keeps the card from becoming a line: a "|" in a box (it would move the card's
    // fields, and its recipients with them) or a date that does not exist. Empty when none.
    std::string LineProblem() const;

    // "发送": refused without recipients and for a line problem; asks before sending without a
    // Flash card. Gives the line for the outbox, or nothing when it was refused or cancelled.
    std::optional<std::string> RecordToSend(Prompter& prompter) const;
    // "保存到草稿箱": refused only for a line problem.
    std::optional<std::string> RecordToSave(Prompter& prompter) const;

    // The preview page: the style's template with paper, music, recipient nickname, greeting,
    // sender nickname and Flash address put in (nothing else replaced) and, as in the mailed
    // card, the sections of what the card leaves empty taken out; empty when the template is
    // missing.
    std::string PreviewPage() const { return PreviewPage(m_player.Movie()); }
    // The same page with another address for the card: the preview window's copy plays the card
    // from where the player found it.
    std::string PreviewPage(const std::string& movie) const;
    // "预览": writes the page and a CR LF to temp.htm in the code page. Gives the file to open,
    // or nothing (after saying so) when it could not be written.
    std::optional<std::filesystem::path> Preview(Prompter& prompter) const;

    // Fills the dialog from a record (reopening a mailbox line). Fields that cannot be used
    // leave their control as it is; a year outside the year list is added to it at its place.
    void ShowRecord(std::string_view line);

    // "设计贺卡": stop, load the card's address, play.
    void OpenCard(std::string movie);

  private:
    // The position when it lies in a list of that size, else -1.
    static int ValidOrNone(int index, size_t size);
    // The day list for the chosen month.
    void FitDays();
    // Selects a year, adding it to the year list at its place when it is not there.
    void SelectYearOf(int year);
    void Changed();

    const AppDir& m_dir;
    CardCatalogues m_catalogues;
    std::vector<std::string> m_recipients;
    std::string m_addressEntry;
    std::string m_subject = designtext::kDefaultSubject;
    std::string m_recipientNick;
    std::string m_senderNick;
    std::string m_greeting;
    std::vector<std::string> m_years;
    int m_yearIndex = -1;
    int m_monthIndex = -1;
    int m_dayIndex = -1;
    std::vector<std::string> m_days;
    int m_paperIndex = -1;
    int m_musicIndex = -1;
    int m_styleIndex = -1;
    FlashPlayer m_player;
    std::function<void()> m_onChanged;
};

}  // namespace velmora
