#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/prompter.h"

namespace velmora {

// The Prompter of the desktop: modal message boxes and input boxes over the window that is
// active (or the one given).
class WidgetPrompter : public Prompter {
  public:
    void SetParent(QWidget* parent) { m_parent = parent; }

    void Inform(const std::string& message, const std::string& title = "Velmora") override;
    bool Confirm(const std::string& message, const std::string& title = "Velmora") override;
    std::string Ask(const std::string& message, const std::string& title,
                    const std::string& defaultAnswer) override;

  private:
    QWidget* Parent() const;

    QPointer<QWidget> m_parent;
};

}  // namespace velmora
