/*
 * Shows the desktop prompts as modal Qt dialogs. Each method builds a stack-local QMessageBox or
 * QInputDialog over Parent(), names it, sets Chinese button captions and blocks in exec() until
 * the user answers. Parent() prefers the window that is active and falls back to the one given by
 * SetParent, which may be null.
 */
#include "ui/widgetprompter.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace velmora {
namespace {

// QString::fromStdString reads the bytes as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

QWidget* WidgetPrompter::Parent() const {
    // The active window comes first, so the box sits over whatever window the user is in. m_parent
    // is a QPointer, so a parent that has been destroyed gives null and the box is top-level.
    if (QWidget* active = QApplication::activeWindow()) return active;
    return m_parent.data();
}

void WidgetPrompter::Inform(const std::string& message, const std::string& title) {
    QMessageBox box(QMessageBox::Information, Q(title), Q(message), QMessageBox::Ok, Parent());
    box.setObjectName(QStringLiteral("messageBox"));
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
}

bool WidgetPrompter::Confirm(const std::string& message, const std::string& title) {
    QMessageBox box(QMessageBox::Question, Q(title), Q(message),
                    QMessageBox::Ok | QMessageBox::Cancel, Parent());
    box.setObjectName(QStringLiteral("questionBox"));
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    // Only OK counts as yes; Cancel or closing the box gives false.
    return box.exec() == QMessageBox::Ok;
}

std::string WidgetPrompter::Ask(const std::string& message, const std::string& title,
                                const std::string& defaultAnswer) {
    QInputDialog dialog(Parent());
    dialog.setObjectName(QStringLiteral("inputBox"));
    dialog.setWindowTitle(Q(title));
    dialog.setLabelText(Q(message));
    dialog.setTextValue(Q(defaultAnswer));
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    // Cancel or closing returns an empty string, the same as an accepted empty answer, so callers
    // cannot tell the two apart.
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.textValue().toStdString();
}

}  // namespace velmora
