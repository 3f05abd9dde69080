#pragma once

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

}  // namespace velmora
