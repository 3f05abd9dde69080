#include "design/carddesign.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/mailaccount.h"

namespace velmora {
namespace {

// A parsed field still holding this was not in the line.
constexpr std::string_view kNotTaken = "\x01not taken\x01";

std::string TwoDigits(int value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

std::string FourDigits(int value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d", value);
    return buffer;
}

std::vector<std::string> Numbered(int count) {
    std::vector<std::string> list;
    for (int i = 1; i <= count; ++i) list.push_back(TwoDigits(i));
    return list;
}

bool Taken(const std::string& field) { return field != kNotTaken; }

}  // namespace

const std::string& DefaultGreeting() {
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
    if (!m_catalogues.papers.names.empty()) m_paperIndex = 0;
    if (!m_catalogues.music.names.empty()) m_musicIndex = 0;
    if (!m_catalogues.styles.empty()) m_styleIndex = 0;
    for (int year = today.year; year <= today.year + 10; ++year)
        m_years.push_back(FourDigits(year));
    m_yearIndex = 0;
    SelectMonth(today.month - 1);
    SelectDay(today.day - 1);
}

const std::vector<std::string>& CardDesign::Months() {
    static const std::vector<std::string> months = Numbered(12);
    return months;
}

// Every month offers 31 days; an impossible date is queued as chosen.
const std::vector<std::string>& CardDesign::Days() {
    static const std::vector<std::string> days = Numbered(31);
    return days;
}

int CardDesign::ValidOrNone(int index, size_t size) {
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
    m_recipientNick = std::move(nickname);
    m_recipients.push_back(std::move(address));
    Changed();
}

void CardDesign::InsertGreeting(std::string text) {
    m_greeting = std::move(text);
    Changed();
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
    draft.flashUrl = m_player.Movie();
    draft.musicIndex = m_musicIndex;
    draft.paperIndex = m_paperIndex;
    draft.greeting = m_greeting;
    draft.senderNick = m_senderNick;
    draft.styleIndex = m_styleIndex;
    return draft;
}

bool CardDesign::Send(Prompter& prompter, TextList& outbox) const {
    if (m_recipients.empty()) {
        prompter.Inform(designtext::kNoRecipient, designtext::kSendTitle);
        return false;
    }
    if (m_player.Movie().empty() && !prompter.Confirm(designtext::kNoFlash, designtext::kSendTitle))
        return false;
    outbox.Add(BuildRecord());
    return true;
}

std::string CardDesign::PreviewPage(const std::string& movie) const {
    const std::string style = StyleName();
    std::string page;
    if (IsSafeFileName(style)) {
        if (auto bytes = m_dir.ReadBytes("exm/" + style + ".exm")) page = ReadTemplateText(*bytes);
    }
    // Line breaks as the record stores them.
    const std::string greeting = GreetingToRecord(m_greeting);
    const std::string paper = PaperValue();
    const std::string music = MusicValue();
    const std::array<PlaceholderStep, 6> steps = {{
        {"kqvrbbb", paper},
        {"kqvrmmm", music},
        {"kqvrxxx", m_recipientNick},
        {"kqvrttt", greeting},
        {"kqvryyy", m_senderNick},
        {"kqvrggg", movie},
    }};
    page = ReplaceInOrder(std::move(page), steps);
    return page;
}

std::optional<std::filesystem::path> CardDesign::Preview(Prompter& prompter) const {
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
        const std::optional<int> year =
            ParseIndexField(std::string_view(fields.sendDate).substr(0, fields.sendDate.find('/')));
        if (year && *year >= 1 && *year <= 9999) {
            const std::string text = FourDigits(*year);
            auto place = std::lower_bound(m_years.begin(), m_years.end(), text);
            if (place == m_years.end() || *place != text) place = m_years.insert(place, text);
            m_yearIndex = static_cast<int>(place - m_years.begin());
        }
    }
    if (Taken(fields.subject)) m_subject = fields.subject;
    if (Taken(fields.recipients)) {
        m_recipients.clear();
        std::string_view rest = fields.recipients;
        for (size_t end; (end = rest.find(';')) != std::string_view::npos;
             rest.remove_prefix(end + 1)) {
            m_recipients.emplace_back(rest.substr(0, end));
        }
        // An address whose ";" is missing still counts, as it does when the card is sent.
        if (!TrimSpaces(rest).empty()) m_recipients.emplace_back(rest);
    }
    if (Taken(fields.recipientNick)) m_recipientNick = fields.recipientNick;
    if (Taken(fields.flashUrl)) {
        m_player.SetMovie(fields.flashUrl);
        m_player.Play();
    }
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
    Changed();
}

void CardDesign::OpenCard(std::string movie) {
    m_player.Stop();
    m_player.SetMovie(std::move(movie));
    m_player.Play();
    Changed();
}

}  // namespace velmora
