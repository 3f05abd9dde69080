/*
 * The entry dialog keeps its widgets in step with an EntryEditor. The two labelled line edits and
 * the dates box pass each user edit into the editor, and Refresh copies the editor's captions,
 * fields and dates visibility back into the widgets. OK hands the editor to the program with the
 * contact and site selections read at that moment. Cancel closes the editor first and then the
 * window, which deletes itself on close.
 */
#include "ui/entrydialog.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "ui/desktop.h"

namespace velmora {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

EntryDialog::EntryDialog(Program& program, Selection selectedContact, Selection selectedSite,
                         QWidget* parent)
    : QWidget(parent,
              Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_program(program),
      m_selectedContact(std::move(selectedContact)),
      m_selectedSite(std::move(selectedSite)) {
    setObjectName(QStringLiteral("EntryDialog"));  // Form1
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8(entrytext::kCaption));

    const QString names[2] = {QStringLiteral("nameLabel"), QStringLiteral("addressLabel")};
    const QString boxes[2] = {QStringLiteral("nameText"), QStringLiteral("addressText")};
    // 1575 twips is 105 pixels and 4095 twips is 273 pixels.
    const int widths[2] = {Px(1575), Px(4095)};
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(Px(120), Px(90), Px(120), Px(90));
    layout->setSpacing(2);
    // Index 0 is the name pair and 1 the address pair; only the first is followed by an extra 4
    // pixel gap.
    for (size_t i = 0; i < 2; ++i) {
        m_labels[i] = new QLabel(this);
        m_labels[i]->setObjectName(names[i]);
        m_fields[i] = new QLineEdit(this);
        m_fields[i]->setObjectName(boxes[i]);
        m_fields[i]->setFixedWidth(widths[i]);
        SelectAllOnFocus(m_fields[i]);
        layout->addWidget(m_labels[i]);
        layout->addWidget(m_fields[i], 0, Qt::AlignLeft);
        if (i == 0) layout->addSpacing(4);
    }
    // textEdited fires only on user edits, so the setText calls in Refresh do not echo back into
    // the editor.
    connect(m_fields[0], &QLineEdit::textEdited, this,
            [this](const QString& text) { m_editor.SetFirstField(text.toStdString()); });
    connect(m_fields[1], &QLineEdit::textEdited, this,
            [this](const QString& text) { m_editor.SetSecondField(text.toStdString()); });
    m_datesLabel = new QLabel(QString::fromUtf8(entrytext::kContactDates), this);
    m_datesLabel->setObjectName(QStringLiteral("datesLabel"));
    m_datesLabel->setWordWrap(true);
    m_datesLabel->setFixedWidth(widths[1]);
    m_dates = new QPlainTextEdit(this);
    m_dates->setObjectName(QStringLiteral("datesText"));
    // Three line-edit heights tall and as wide as the address box.
    m_dates->setFixedSize(widths[1], m_fields[1]->sizeHint().height() * 3);
    // Tab moves to the next widget instead of typing a tab.
    m_dates->setTabChangesFocus(true);
    layout->addSpacing(4);
    layout->addWidget(m_datesLabel);
    layout->addWidget(m_dates, 0, Qt::AlignLeft);
    // QPlainTextEdit has only textChanged, which also fires on setPlainText; Refresh blocks it for
    // that reason.
    connect(m_dates, &QPlainTextEdit::textChanged, this,
            [this] { m_editor.SetDatesField(m_dates->toPlainText().toStdString()); });

    m_ok = new QPushButton(this);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_cancel = new QPushButton(QString::fromUtf8(entrytext::kCancel), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    // 600 twips is 40 pixels between the buttons, and the stretches on either side centre the
    // pair.
    buttons->addSpacing(Px(600));
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    layout->addSpacing(6);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, &EntryDialog::Ok);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // The editor is told first; close() then deletes the dialog.
        m_editor.Close();
        close();
    });

    // At least the dialog's design size, more where the fonts need it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // 4590 by 1965 twips is 306 by 131 pixels.
    setMinimumSize(Px(4590), Px(1965));
    // Fills the widgets from the editor's starting state.
    Refresh();
}

void EntryDialog::Refresh() {
    m_labels[0]->setText(Q(m_editor.firstLabel()));
    m_labels[1]->setText(Q(m_editor.secondLabel()));
    m_fields[0]->setText(Q(m_editor.firstField()));
    m_fields[1]->setText(Q(m_editor.secondField()));
    // The dates label and box are shown or hidden together.
    m_datesLabel->setVisible(m_editor.showsDates());
    m_dates->setVisible(m_editor.showsDates());
    // Quiet: the text comes from the editor already.
    const QSignalBlocker quiet(m_dates);
    m_dates->setPlainText(Q(m_editor.datesField()));
    m_ok->setText(Q(m_editor.okCaption()));
}

// The selections are read when OK is pressed, not when the dialog was made.
void EntryDialog::Ok() { m_program.EntryOk(m_editor, m_selectedContact(), m_selectedSite()); }

}  // namespace velmora
