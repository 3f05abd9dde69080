/*
 * Builds the greeting dialog's text box and its two buttons, and keeps the box and its
 * GreetingEditor in step. Typing writes the box's text into the editor, and Refresh writes the
 * editor's text and OK caption back into the box. OK hands the editor and the greeting row
 * selected at that moment to the Program. Cancel closes the editor and then the window, which
 * deletes itself on close because of WA_DeleteOnClose.
 */
#include "ui/greetingdialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/desktop.h"

namespace velmora {

GreetingDialog::GreetingDialog(Program& program, Selection selectedGreeting, QWidget* parent)
    : QWidget(parent,
              Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_program(program),
      m_selectedGreeting(std::move(selectedGreeting)) {
    setObjectName(QStringLiteral("GreetingDialog"));  // Form7
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8(greetingtext::kCaption));

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("greetingText"));
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setFixedSize(Px(4695), Px(3615));
    // Selects the whole text when the box takes focus, so typing replaces a greeting rather than
    // adding to it.
    SelectAllOnFocus(m_text);
    // The engine keeps CR LF line ends; the box has LF.
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        // Skipped while Refresh fills the box, so the editor's own text is not fed back into it as
        // if it had been typed.
        if (!m_refreshing) m_editor.SetText(FromTextBox(m_text->toPlainText()));
    });

    m_ok = new QPushButton(this);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_cancel = new QPushButton(QString::fromUtf8(greetingtext::kCancel), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addSpacing(Px(900));
    buttons->addWidget(m_cancel);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, Px(120));
    layout->setSpacing(Px(150));
    layout->addWidget(m_text);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumSize(Px(4710), Px(4425));

    // The selection getter is called at the click, not when the dialog is built, so OK uses
    // whichever greeting row is selected when it is pressed.
    connect(m_ok, &QPushButton::clicked, this,
            [this] { m_program.GreetingOk(m_editor, m_selectedGreeting()); });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_editor.Close();
        close();
    });
    // Fills the box at once so a new dialog is never blank; ShowEditorDialog calls Refresh again
    // after it opens the editor.
    Refresh();
}

void GreetingDialog::Refresh() {
    // The flag must be cleared at the end, or later typing would never reach the editor.
    m_refreshing = true;
    m_text->setPlainText(ForTextBox(m_editor.text()));
    m_ok->setText(QString::fromStdString(m_editor.okCaption()));
    m_refreshing = false;
}

}  // namespace velmora
