#pragma once

#include <deque>
#include <string>
#include <vector>

namespace velmora {

// Message boxes and input boxes. The engine asks; the desktop shows a dialog, tests answer
// from a script. A box without a title of its own shows "Velmora".
class Prompter {
  public:
    virtual ~Prompter() = default;
    // A message with OK.
    virtual void Inform(const std::string& message, const std::string& title = "Velmora") = 0;
    // A question with OK and Cancel; true for OK.
    virtual bool Confirm(const std::string& message, const std::string& title = "Velmora") = 0;
    // An input box; Cancel gives the empty text.
    virtual std::string Ask(const std::string& message, const std::string& title,
                            const std::string& defaultAnswer) = 0;
};

// Answers from a script and records what was asked.
class ScriptedPrompter : public Prompter {
  public:
    struct Asked {
        enum class Kind { Inform, Confirm, Ask } kind;
        std::string message;
        std::string title;
        std::string defaultAnswer;
    };

    void QueueConfirm(bool answer) { m_confirms.push_back(answer); }
    void QueueAnswer(std::string answer) { m_answers.push_back(std::move(answer)); }

    void Inform(const std::string& message, const std::string& title = "Velmora") override {
        m_asked.push_back({Asked::Kind::Inform, message, title, {}});
    }
    bool Confirm(const std::string& message, const std::string& title = "Velmora") override {
        m_asked.push_back({Asked::Kind::Confirm, message, title, {}});
        if (m_confirms.empty()) return false;
        const bool answer = m_confirms.front();
        m_confirms.pop_front();
        return answer;
    }
    std::string Ask(const std::string& message, const std::string& title,
                    const std::string& defaultAnswer) override {
        m_asked.push_back({Asked::Kind::Ask, message, title, defaultAnswer});
        if (m_answers.empty()) return {};
        std::string answer = std::move(m_answers.front());
        m_answers.pop_front();
        return answer;
    }

    const std::vector<Asked>& asked() const { return m_asked; }
    void ClearAsked() { m_asked.clear(); }

  private:
    std::deque<bool> m_confirms;
    std::deque<std::string> m_answers;
    std::vector<Asked> m_asked;
};

}  // namespace velmora
