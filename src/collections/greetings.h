#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/liststore.h"
#include "core/textlist.h"
#include "design/carddesign.h"

namespace velmora {

// Texts of the greeting dialog.
namespace greetingtext {
inline constexpr const char* kCaption = "                  贺词";
inline constexpr const char* kAdd = "增加";
inline constexpr const char* kChange = "修改";
inline constexpr const char* kCancel = "取消";
inline constexpr const char* kLoadedOk = "确定";
}  // namespace greetingtext

// A greeting as stored: one line, each line break written as "<br>". A CR or LF outside a
// CR LF pair counts as a line break too, so no stored greeting can split its list file's line.
std::string StoreGreeting(std::string_view text);
// The text of a stored greeting: every "<br>" (exactly that, lower case) becomes CR LF.
std::string RestoreGreeting(std::string_view stored);

// The greeting dialog's state (Form7): one multi-line text that adds or changes a greeting. The
// text holds CR LF line ends.
class GreetingEditor {
  public:
    enum class OkResult { Added, Changed, Ignored };

    bool open() const { return m_open; }
    const std::string& text() const { return m_text; }            // Text1
    const std::string& okCaption() const { return m_okCaption; }  // Command1
    void SetText(std::string text) { m_text = std::move(text); }

    // xinzengheci: an empty text, "增加".
    void OpenToAdd();
    // xiugaiheci: the selected greeting with its line breaks back, "修改". Nothing (false)
    // without a selection.
    bool OpenToChange(const TextList& greetings, int selected);

    // Command1: "修改" is to replace the greeting selected now, in place (ignored when none
    // is); any other caption adds the text at its sorted place. Nothing is refused, not even an
    // empty text. The dialog stays open as it is.
    struct Outcome {
        OkResult result = OkResult::Ignored;
        std::optional<ListChange> change;
    };
    Outcome Ok(const TextList& greetings, int selected) const;

    // Command2: the dialog goes, with what was typed.
    void Close() { *this = GreetingEditor(); }

  private:
    bool m_open = false;
    std::string m_text;
    std::string m_okCaption = greetingtext::kLoadedOk;
};

// zidongheci and a double click: the selected greeting, line breaks restored, replaces the card
// design's greeting. `design` gives the design (made hidden when there is none yet) and is
// called only when a greeting is selected. Gives whether one was.
bool InsertGreeting(const TextList& greetings, int selected,
                    const std::function<CardDesign&()>& design);

}  // namespace velmora
