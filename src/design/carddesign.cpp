/*
 * Holds the state of a card being designed and moves it between the dialog, a stored record and a
 * preview page. The state covers the date (picked by index from year, month and day lists), the
 * recipients and nicknames, the greeting, the paper, music and style picked from the loaded
 * catalogues, and the movie in the player. Selections are kept either valid or -1, and FitDays
 * keeps the day list the length of the chosen month. Edits end in Changed, which calls m_onChanged
 * when one is set. RecordToSend and RecordToSave check the design with LineProblem before building
 * a record, and ShowRecord applies a parsed record field by field.
 */
#include "design/carddesign.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/festivals.h"
#include "core/lunarcalendar.h"
#include "core/mailaccount.h"

namespace velmora {
namespace {

// A parsed field still holding this was not in the line.
constexpr std::string_view kNotTaken = "\x01not taken\x01";

// Pads with zeros to at least two digits, so 7 becomes "07"; the 16-byte buffer holds any int.
std::string TwoDigits(int value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

// Pads to four digits, so 5 becomes "0005". The year list is compared as text, so this padding is
// what keeps lower_bound in SelectYearOf in numeric order for four-digit years.
std::string FourDigits(int value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d", value);
    return buffer;
}

// Numbered(3) gives "01", "02", "03"; a count of zero or less gives an empty list.
std::vector<std::string> Numbered(int count) {
    std::vector<std::string> list;
    for (int i = 1; i <= count; ++i) list.push_back(TwoDigits(i));
    return list;
}

// Any field the parser overwrote no longer holds the marker, so an empty field still counts as
// taken.
bool Taken(const std::string& field) { return field != kNotTaken; }

// The first runs of digits of a text (at most `count`, each at most nine digits long).
std::vector<int> NumbersIn(std::string_view text, size_t count) {
    std::vector<int> numbers;
    size_t at = 0;
    // Example: "2026/13/01" with count 3 gives 2026, 13, 1.
    while (numbers.size() < count) {
        const size_t start = text.find_first_of("0123456789", at);
        if (start == std::string_view::npos) break;
        size_t end = text.find_first_not_of("0123456789", start);
        if (end == std::string_view::npos) end = text.size();
        int value = 0;
        // Digits past the ninth are dropped, but the scan resumes after the whole run, so
        // "1234567890/5" gives 123456789 and then 5. Nine digits always fit in an int.
        for (size_t i = start; i < end && i < start + 9; ++i) value = value * 10 + (text[i] - '0');
        numbers.push_back(value);
        at = end;
    }
    return numbers;
}

}  // namespace

const std::string& DefaultGreeting() {
    // Built once, on the first call; the lines are joined with CRLF and there is none after the
    // last.
    static const std::string greeting = [] {
        static constexpr std::array<const char*, 15> kLines = {
            "亲爱的朋友：",
            "岁月匆匆，又到了一年好时节，",
            "窗外的风轻轻吹过，带去我深深的问候。",
            "愿你的每一个清晨都有阳光相伴，",
            "愿你的每一个夜晚都有星光守候。",
            "忙碌的日子里，别忘了照顾好自己，",
            "累了就停一停，喝一杯热茶。",
            "遇到烦恼的时候，想想身边关心你的人，",
            "开心的时候，也记得与我分享。",
            "愿你工作顺利，事事称心，",
            "愿你身体健康，笑容常在，",
            "愿你的家人平安喜乐，",
            "愿你的梦想一个个成真。",
            "这张小小的贺卡，载着我满满的祝福，",
            "祝你幸福快乐，万事如意！",
        };
        std::string text;
        for (size_t i = 0; i < kLines.size(); ++i) {
            if (i > 0) text += "\r\n";
            text += kLines[i];
        }
        return text;
    }();
    return greeting;
}

CardDesign::CardDesign(const AppDir& dir, Date today, std::string senderNick)
    : m_dir(dir),
      m_catalogues(CardCatalogues::Load(dir)),
      m_senderNick(std::move(senderNick)),
      m_greeting(DefaultGreeting()) {
    // Each selection becomes the first entry only when its catalogue has entries.
    if (!m_catalogues.papers.names.empty()) m_paperIndex = 0;
    if (!m_catalogues.music.names.empty()) m_musicIndex = 0;
    if (!m_catalogues.styles.empty()) m_styleIndex = 0;
    // Eleven years, from this year through ten years on.
    for (int year = today.year; year <= today.year + 10; ++year)
        m_years.push_back(FourDigits(year));
    m_yearIndex = 0;
    // The month is chosen before the day so that FitDays has already sized the day list for that
    // month.
    SelectMonth(today.month - 1);
    SelectDay(today.day - 1);
}

void CardDesign::SelectYearOf(int year) {
    // Years outside the card range are ignored.
    if (year < kFirstCardYear || year > kLastCardYear) return;
    const std::string text = FourDigits(year);
    auto place = std::lower_bound(m_years.begin(), m_years.end(), text);
    // A year not yet listed is inserted in its sorted place. For example, with 2026 to 2036
    // listed, 2020 goes first and 2040 goes last. The insert shifts the index, which SelectYear
    // then replaces.
    if (place == m_years.end() || *place != text) place = m_years.insert(place, text);
    SelectYear(static_cast<int>(place - m_years.begin()));
}

void CardDesign::SelectDate(const Date& date) {
    SelectYearOf(date.year);
    SelectMonth(date.month - 1);
    SelectDay(date.day - 1);
}

bool CardDesign::HasCard() const {
    // A movie made only of quotes and spaces, such as "''", counts as no card.
    return m_player.Movie().find_first_not_of("' \"") != std::string::npos;
}

std::string CardDesign::LineProblem() const {
    auto bar = [](std::string_view text) { return text.find('|') != std::string_view::npos; };
    const char* box = nullptr;
    // The boxes are checked in this fixed order, and only the first one holding a bar is reported.
    if (std::any_of(m_recipients.begin(), m_recipients.end(), bar)) {
        box = designtext::kRecipientsBox;
    } else if (bar(m_subject)) {
        box = designtext::kSubjectBox;
    } else if (bar(m_recipientNick)) {
        box = designtext::kRecipientNickBox;
    } else if (bar(m_senderNick)) {
        box = designtext::kSenderNickBox;
    } else if (bar(m_greeting)) {
        box = designtext::kGreetingBox;
    } else if (bar(m_player.Movie())) {
        box = designtext::kFlashBox;
    }
    if (box) return std::string(designtext::kBarBefore) + box + designtext::kBarAfter;
    // Only when no box holds a bar is the date checked, with its parts joined by slashes.
    const CardDraft draft = Draft();
    if (!ParseDate(draft.year + "/" + draft.month + "/" + draft.day))
        return designtext::kNoSuchDate;
    return {};
}

const std::vector<std::string>& CardDesign::Months() {
    static const std::vector<std::string> months = Numbered(12);
    return months;
}

const std::vector<std::string>& CardDesign::Days() const { return m_days; }

void CardDesign::SelectYear(int index) {
    m_yearIndex = ValidOrNone(index, m_years.size());
    FitDays();
}

void CardDesign::SelectMonth(int index) {
    m_monthIndex = ValidOrNone(index, Months().size());
    FitDays();
}

void CardDesign::FitDays() {
    // Without both a year and a month, a month is taken to have 31 days.
    int count = 31;
    if (m_yearIndex >= 0 && m_monthIndex >= 0)
        count = DaysInMonth(std::stoi(m_years[static_cast<size_t>(m_yearIndex)]), m_monthIndex + 1);
    // The list is rebuilt only when the count changes. A day past the new end moves to the last
    // day, and -1 stays -1. Example: with day index 30 chosen, picking February 2024 gives 29 days
    // and day index 28.
    if (static_cast<int>(m_days.size()) == count) return;
    m_days = Numbered(count);
    if (m_dayIndex >= count) m_dayIndex = count - 1;
}

int CardDesign::ValidOrNone(int index, size_t size) {
    // Gives -1 for a negative index or one at or past the end.
    return index >= 0 && static_cast<size_t>(index) < size ? index : -1;
}

void CardDesign::Changed() {
    if (m_onChanged) m_onChanged();
}

std::string CardDesign::PaperValue() const {
    return m_paperIndex < 0 ? std::string() : m_catalogues.papers.values[m_paperIndex];
}

std::string CardDesign::MusicValue() const {
    return m_musicIndex < 0 ? std::string() : m_catalogues.music.values[m_musicIndex];
}

std::string CardDesign::StyleName() const {
    return m_styleIndex < 0 ? std::string() : m_catalogues.styles[m_styleIndex];
}

CardDesign::AddResult CardDesign::AddRecipient(Prompter& prompter) {
    // A blank entry is ignored without a message; an entry with no '@' is refused with one.
    // Duplicates are not checked, and the entry is left as it was.
    if (TrimSpaces(m_addressEntry).empty()) return AddResult::Ignored;
    if (m_addressEntry.find('@') == std::string::npos) {
        prompter.Inform(designtext::kBadAddress);
        return AddResult::Refused;
    }
    m_recipients.push_back(m_addressEntry);
    Changed();
    return AddResult::Added;
}

void CardDesign::RemoveAddress(int index) {
    if (ValidOrNone(index, m_recipients.size()) < 0) return;
    m_recipients.erase(m_recipients.begin() + index);
    Changed();
}

void CardDesign::ClearAddresses() {
    m_recipients.clear();
    Changed();
}

void CardDesign::InsertContact(std::string nickname, std::string address) {
    // Replaces the recipient nickname and appends the address.
    m_recipientNick = std::move(nickname);
    m_recipients.push_back(std::move(address));
    Changed();
}

void CardDesign::InsertGreeting(std::string text) {
    m_greeting = std::move(text);
    Changed();
}

std::optional<Date> CardDesign::ChosenDate() const {
    if (m_yearIndex < 0 || m_monthIndex < 0 || m_dayIndex < 0) return std::nullopt;
    const Date date{std::stoi(m_years[static_cast<size_t>(m_yearIndex)]), m_monthIndex + 1,
                    m_dayIndex + 1};
    // Checks the day against its month again instead of relying on FitDays having done so.
    if (date.day > DaysInMonth(date.year, date.month)) return std::nullopt;
    return date;
}

std::string CardDesign::DateNote() const {
    const auto date = ChosenDate();
    if (!date) return {};
    std::string note;
    // The lunar date comes first, then the festivals after a space; either one may be absent.
    if (const auto lunar = ToLunar(*date)) note = LunarDateText(*lunar);
    const std::string festivals = FestivalsOn(*date);
    if (!festivals.empty()) note += (note.empty() ? "" : " ") + festivals;
    return note;
}

CardDraft CardDesign::Draft() const {
    auto at = [](const std::vector<std::string>& list, int index) {
        return index < 0 ? std::string() : list[index];
    };
    CardDraft draft;
    draft.year = at(m_years, m_yearIndex);
    draft.month = at(Months(), m_monthIndex);
    draft.day = at(Days(), m_dayIndex);
    draft.subject = m_subject;
    draft.recipients = m_recipients;
    draft.recipientNick = m_recipientNick;
    // A placeholder movie, one that HasCard rejects, is stored as empty.
    draft.flashUrl = HasCard() ? m_player.Movie() : std::string();
    draft.musicIndex = m_musicIndex;
    draft.paperIndex = m_paperIndex;
    draft.greeting = m_greeting;
    draft.senderNick = m_senderNick;
    draft.styleIndex = m_styleIndex;
    return draft;
}

std::optional<std::string> CardDesign::RecordToSend(Prompter& prompter) const {
    // Sending checks three things in turn: recipients, then line problems, then asks for
    // confirmation when there is no movie. Saving checks line problems only.
    if (m_recipients.empty()) {
        prompter.Inform(designtext::kNoRecipient, designtext::kSendTitle);
        return std::nullopt;
    }
    if (const std::string problem = LineProblem(); !problem.empty()) {
        prompter.Inform(problem, designtext::kSendTitle);
        return std::nullopt;
    }
    if (!HasCard() && !prompter.Confirm(designtext::kNoFlash, designtext::kSendTitle))
        return std::nullopt;
    return BuildRecord();
}

std::optional<std::string> CardDesign::RecordToSave(Prompter& prompter) const {
    if (const std::string problem = LineProblem(); !problem.empty()) {
        prompter.Inform(problem, designtext::kSaveTitle);
        return std::nullopt;
    }
    return BuildRecord();
}

std::string CardDesign::PreviewPage(const std::string& movie) const {
    const std::string style = StyleName();
    std::string page;
    // The template is read only when the style name passes IsSafeFileName; otherwise the page
    // starts empty.
    if (IsSafeFileName(style)) {
        if (auto bytes = m_dir.ReadBytes("exm/" + style + ".exm")) page = ReadTemplateText(*bytes);
    }
    // Line breaks as the record stores them.
    const std::string greeting = GreetingToRecord(m_greeting);
    const std::string paper = PaperValue();
    const std::string music = MusicValue();
    // What the mailed card leaves out the preview leaves out too; whether the card is on the
    // web is the design's address, whichever copy the preview plays.
    page = KeepCardSections(page, m_player.Movie(), music, m_recipientNick, m_senderNick);
    const std::array<PlaceholderStep, 6> steps = {{
        {"kqvrbbb", paper},
        {"kqvrmmm", music},
        {"kqvrxxx", m_recipientNick},
        {"kqvrttt", greeting},
        {"kqvryyy", m_senderNick},
        {"kqvrggg", movie},
    }};
    // The placeholders are replaced in the order listed above.
    page = ReplaceInOrder(std::move(page), steps);
    return page;
}

std::optional<std::filesystem::path> CardDesign::Preview(Prompter& prompter) const {
    // The page is written with a trailing CRLF. The failure message names the resolved path.
    if (!m_dir.WriteText(kPreviewFile, PreviewPage() + "\r\n")) {
        prompter.Inform(designtext::kPreviewFailed + m_dir.Resolve(kPreviewFile).string());
        return std::nullopt;
    }
    return m_dir.Resolve(kPreviewFile);
}

void CardDesign::ShowRecord(std::string_view line) {
    CardRecord fields;
    for (std::string* field :
         {&fields.sendDate, &fields.subject, &fields.recipients, &fields.recipientNick,
          &fields.flashUrl, &fields.musicIndex, &fields.paperIndex, &fields.greeting,
          &fields.senderNick, &fields.styleIndex}) {
        *field = kNotTaken;
    }
    ParseCardRecord(line, fields);

    if (Taken(fields.sendDate)) {
        // The month and day come back too; a day past its month's end becomes the last one.
        if (const auto date = ParseDueDate(fields.sendDate)) {
            SelectDate(*date);
        } else {
            // A date that cannot be sent (2026/13/01, 2026-05-03): whichever of its numbers
            // can be chosen are, so the user picks the rest and sends the card again.
            const std::vector<int> parts = NumbersIn(fields.sendDate, 3);
            // Example: "2026/13/01" picks 2026, skips month 13 and picks day 1. The day is checked
            // against the day list of whichever month is chosen at that point.
            if (parts.size() > 0) SelectYearOf(parts[0]);
            if (parts.size() > 1 && parts[1] >= 1 && parts[1] <= 12) SelectMonth(parts[1] - 1);
            if (parts.size() > 2 && parts[2] >= 1 && static_cast<size_t>(parts[2]) <= Days().size())
                SelectDay(parts[2] - 1);
        }
    }
    if (Taken(fields.subject)) m_subject = fields.subject;
    if (Taken(fields.recipients)) {
        m_recipients = SplitRecipients(fields.recipients);
    }
    if (Taken(fields.recipientNick)) m_recipientNick = fields.recipientNick;
    if (Taken(fields.flashUrl)) {
        m_player.SetMovie(fields.flashUrl);
        m_player.Play();
    }
    // A parsed -1 is accepted and clears the selection; any other index must fall within its list.
    // Otherwise the current selection is kept.
    auto select = [](const std::string& field, size_t size, int& selection) {
        if (!Taken(field)) return;
        const std::optional<int> index = ParseIndexField(field);
        if (index && (*index == -1 || ValidOrNone(*index, size) >= 0)) selection = *index;
    };
    select(fields.musicIndex, m_catalogues.music.names.size(), m_musicIndex);
    select(fields.paperIndex, m_catalogues.papers.names.size(), m_paperIndex);
    if (Taken(fields.greeting)) m_greeting = GreetingFromRecord(fields.greeting);
    if (Taken(fields.senderNick)) m_senderNick = fields.senderNick;
    select(fields.styleIndex, m_catalogues.styles.size(), m_styleIndex);
    // Changed is called once for the whole record, not once per field.
    Changed();
}

void CardDesign::OpenCard(std::string movie) {
    // The current movie is stopped before the new one is set and played.
    m_player.Stop();
    m_player.SetMovie(std::move(movie));
    m_player.Play();
    Changed();
}

}  // namespace velmora
