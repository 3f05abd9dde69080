/*
 * Lays out, on absolute twip coordinates passed through Px, a view of the CardDesign that
 * Program.EnsureDesign returns. Widget edits call setters on the design or on Program. Combo picks
 * and yearly changes then call Refresh, which reads the whole state back, including the hidden
 * paper and music value combos. m_refreshing keeps those programmatic updates from being fed back
 * as edits. Showing and hiding report to Program via SetDesignShown. Closing deletes the preview
 * window and the player, emits closed, and WA_DeleteOnClose then destroys the dialog itself.
 */
#include "ui/carddesigndialog.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QWindow>
#include <algorithm>
#include <functional>

namespace velmora {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Unlike the other tool windows, this one keeps a close button, and closing really closes it.
// m_design is a reference into Program, used for the dialog's whole life.
CardDesignDialog::CardDesignDialog(Program& program, QWidget* parent)
    : QWidget(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_program(program),
      m_design(program.EnsureDesign()) {
    setObjectName(QStringLiteral("CardDesignDialog"));  // Form4
    // After closeEvent accepts, Qt deletes the dialog, so nothing may use it once closed has been
    // emitted.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(Px(6450), Px(6345));

    // The player shows the design's own player state and is given the program directory.
    m_player = Place(new FlashPlayerWidget(m_design.player(), program.dir(), this),
                     QStringLiteral("flashPlayer"), 0, 0, 3855, 2895);

    AddLabel(QStringLiteral("sendDateLabel"), QStringLiteral("发送时间"), 120, 3000, 720, 180);
    // The setting, shown and changed here, beside the card it is about.
    m_attachPicture = Place(new QCheckBox(QString::fromUtf8(picturetext::kAttachBox), this),
                            QStringLiteral("attachPictureBox"), 1200, 2955, 2640, 255);
    m_year = AddCombo(QStringLiteral("yearCombo"), 120, 3240, 855, 300);
    AddLabel(QStringLiteral("yearLabel"), QStringLiteral("年"), 1080, 3240, 240, 300);
    m_month = AddCombo(QStringLiteral("monthCombo"), 1320, 3240, 735, 300);
    AddLabel(QStringLiteral("monthLabel"), QStringLiteral("月"), 2160, 3240, 240, 300);
    m_day = AddCombo(QStringLiteral("dayCombo"), 2400, 3240, 735, 300);
    AddLabel(QStringLiteral("dayLabel"), QStringLiteral("日"), 3240, 3240, 240, 300);
    m_yearly = Place(new QCheckBox(QStringLiteral("每年发送"), this), QStringLiteral("yearlyBox"),
                     120, 3600, 1080, 300);
    m_yearlyRule = AddCombo(QStringLiteral("yearlyRuleCombo"), 1200, 3600, 2535, 300);
    AddLabel(QStringLiteral("greetingLabel"), QStringLiteral("贺词"), 120, 3960, 855, 255);
    // Beside the greeting's caption, under the date it is about.
    m_dateNote = AddLabel(QStringLiteral("dateNoteLabel"), QString(), 1080, 3960, 2655, 255);
    m_dateNote->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_greeting =
        Place(new QPlainTextEdit(this), QStringLiteral("greetingText"), 120, 4200, 3615, 2055);
    m_greeting->setToolTip(QStringLiteral("信件内容"));
    m_greeting->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    AddLabel(QStringLiteral("addressLabel"), QStringLiteral("收信人地址"), 3960, 120, 900, 180);
    m_addressEntry =
        Place(new QLineEdit(this), QStringLiteral("addressEntry"), 3960, 360, 1815, 270);
    m_add = Place(new QPushButton(QStringLiteral("添加"), this), QStringLiteral("addButton"), 5760,
                  360, 615, 255);
    // The getter is read on each ListBox::Refresh, so the list always shows the design's current
    // recipients.
    m_recipients = Place(
        new ListBox(
            QStringLiteral("recipientList"),
            [this]() -> const std::vector<std::string>& { return m_design.recipients(); }, this),
        QStringLiteral("recipientList"), 3960, 600, 2415, 930);
    AddLabel(QStringLiteral("subjectLabel"), QStringLiteral("主题:"), 3960, 1680, 450, 180);
    m_subject = Place(new QLineEdit(this), QStringLiteral("subjectText"), 3960, 1920, 2415, 270);
    AddLabel(QStringLiteral("recipientNickLabel"), QStringLiteral("收件人昵称"), 3960, 2280, 900,
             180);
    m_recipientNick =
        Place(new QLineEdit(this), QStringLiteral("recipientNickText"), 3960, 2520, 2415, 270);
    AddLabel(QStringLiteral("senderNickLabel"), QStringLiteral("发件人昵称"), 3960, 2880, 900, 180);
    m_senderNick =
        Place(new QLineEdit(this), QStringLiteral("senderNickText"), 3960, 3120, 2415, 270);
    AddLabel(QStringLiteral("musicLabel"), QStringLiteral("背景音乐"), 3960, 3480, 735, 255);
    m_music = AddCombo(QStringLiteral("musicCombo"), 3960, 3720, 2415, 300);
    AddLabel(QStringLiteral("paperLabel"), QStringLiteral("信纸"), 3960, 4080, 360, 180);
    m_paper = AddCombo(QStringLiteral("paperCombo"), 3960, 4320, 2415, 300);
    AddLabel(QStringLiteral("styleLabel"), QStringLiteral("贺卡风格"), 3960, 4680, 735, 255);
    m_style = AddCombo(QStringLiteral("styleCombo"), 3960, 4920, 2415, 300);
    m_draft = Place(new QPushButton(QStringLiteral("保存到草稿箱"), this),
                    QStringLiteral("draftButton"), 3960, 5400, 2295, 375);
    m_preview = Place(new QPushButton(QStringLiteral("预览"), this),
                      QStringLiteral("previewButton"), 3960, 5880, 975, 375);
    m_send = Place(new QPushButton(QStringLiteral("发送"), this), QStringLiteral("sendButton"),
                   5280, 5880, 975, 375);

    // The hidden value lists that follow the shown paper and music lists.
    m_paperValues = new QComboBox(this);
    m_paperValues->setObjectName(QStringLiteral("paperValues"));
    m_paperValues->hide();
    m_musicValues = new QComboBox(this);
    m_musicValues->setObjectName(QStringLiteral("musicValues"));
    m_musicValues->hide();

    m_addressMenu = new QMenu(this);
    m_addressMenu->setObjectName(QStringLiteral("addressMenu"));
    QAction* removeAddress = m_addressMenu->addAction(QStringLiteral("删除地址"));
    removeAddress->setObjectName(QStringLiteral("removeAddressAction"));  // shanchudizhi
    QAction* clearAddresses = m_addressMenu->addAction(QStringLiteral("清空地址"));
    clearAddresses->setObjectName(QStringLiteral("clearAddressesAction"));  // qingkongdizhi

    // This keeps any of these buttons from being pressed by Enter as a default button; Enter in
    // the address entry only triggers AddRecipient.
    for (QPushButton* button : {m_add, m_draft, m_preview, m_send}) button->setAutoDefault(false);

    connect(m_addressEntry, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_refreshing) m_design.SetAddressEntry(text.toStdString());
    });
    connect(m_addressEntry, &QLineEdit::returnPressed, this, &CardDesignDialog::AddRecipient);
    connect(m_add, &QPushButton::clicked, this, &CardDesignDialog::AddRecipient);
    connect(m_recipients, &ListBox::rightPressed, this, &CardDesignDialog::ShowAddressMenu);
    // selectedRow may be negative when nothing is selected; it is passed on unchanged.
    connect(removeAddress, &QAction::triggered, this,
            [this] { m_design.RemoveAddress(m_recipients->selectedRow()); });
    connect(clearAddresses, &QAction::triggered, this, [this] { m_design.ClearAddresses(); });

    connect(m_subject, &QLineEdit::textChanged, this, [this](const QString& value) {
        if (!m_refreshing) m_design.SetSubject(value.toStdString());
    });
    connect(m_recipientNick, &QLineEdit::textChanged, this, [this](const QString& value) {
        if (!m_refreshing) m_design.SetRecipientNick(value.toStdString());
    });
    connect(m_senderNick, &QLineEdit::textChanged, this, [this](const QString& value) {
        if (!m_refreshing) m_design.SetSenderNick(value.toStdString());
    });
    connect(m_greeting, &QPlainTextEdit::textChanged, this, [this] {
        // The design holds the text in FromTextBox form; Refresh compares in that same form.
        if (!m_refreshing) m_design.SetGreeting(FromTextBox(m_greeting->toPlainText()));
    });

    // This pairs each combo with the CardDesign selector it drives.
    const std::pair<QComboBox*, std::function<void(CardDesign&, int)>> choices[] = {
        {m_year, [](CardDesign& d, int i) { d.SelectYear(i); }},
        {m_month, [](CardDesign& d, int i) { d.SelectMonth(i); }},
        {m_day, [](CardDesign& d, int i) { d.SelectDay(i); }},
        {m_paper, [](CardDesign& d, int i) { d.SelectPaper(i); }},
        {m_music, [](CardDesign& d, int i) { d.SelectMusic(i); }},
        {m_style, [](CardDesign& d, int i) { d.SelectStyle(i); }},
    };
    for (const auto& [combo, select] : choices) {
        // select = select copies the function into the lambda, because a structured binding cannot
        // be captured directly in C++17.
        connect(combo, &QComboBox::currentIndexChanged, this, [this, select = select](int index) {
            if (m_refreshing) return;
            select(m_design, index);
            // The day list, date note, yearly rules and value combos are all read again after any
            // pick.
            Refresh();  // the hidden value lists follow
        });
    }

    connect(m_yearly, &QCheckBox::toggled, this, [this](bool checked) {
        if (m_refreshing) return;
        // SetDesignYearly takes the checkbox and rule together. Refresh then reads DesignYearly
        // back, which decides the rule list and the chosen rule.
        m_program.SetDesignYearly(checked, m_yearlyRule->currentIndex());
        Refresh();
    });
    connect(m_yearlyRule, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_refreshing) return;
        m_program.SetDesignYearly(m_yearly->isChecked(), index);
        Refresh();
    });
    connect(m_attachPicture, &QCheckBox::toggled, this, [this](bool checked) {
        if (!m_refreshing) m_program.SetAttachPicture(checked);
    });
    connect(m_send, &QPushButton::clicked, this, &CardDesignDialog::Send);
    connect(m_draft, &QPushButton::clicked, this, &CardDesignDialog::SaveDraft);
    connect(m_preview, &QPushButton::clicked, this, &CardDesignDialog::Preview);

    Refresh();
}

// Converts the twip rectangle through Px and returns the same pointer with its own type, so
// callers can assign it directly.
template <typename W>
W* CardDesignDialog::Place(W* widget, const QString& objectName, int left, int top, int width,
                           int height) {
    widget->setObjectName(objectName);
    widget->setGeometry(Px(left), Px(top), Px(width), Px(height));
    return widget;
}

// The width is the larger of Px(width) and the text's advance plus 1, and the height is at least
// the font height. For example, a 240-twip "年" caption keeps Px(240) unless the glyph needs more.
QLabel* CardDesignDialog::AddLabel(const QString& objectName, const QString& text, int left,
                                   int top, int width, int height) {
    auto* label = new QLabel(text, this);
    label->setObjectName(objectName);
    // A caption never gets cut: the place may grow to the text.
    const QFontMetrics metrics(label->font());
    label->setGeometry(Px(left), Px(top), std::max(Px(width), metrics.horizontalAdvance(text) + 1),
                       std::max(Px(height), metrics.height()));
    return label;
}

QComboBox* CardDesignDialog::AddCombo(const QString& objectName, int left, int top, int width,
                                      int height) {
    return Place(new QComboBox(this), objectName, left, top, width, height);
}

// The items are rebuilt only when the count or any text differs. For example, a combo already
// holding "A","B" given {"A","B"} only has its index set. Callers run this under m_refreshing, so
// the index signals from clear and setCurrentIndex do not reach the design.
void CardDesignDialog::Fill(QComboBox* combo, const std::vector<std::string>& items, int selected) {
    bool same = combo->count() == static_cast<int>(items.size());
    for (int i = 0; same && i < combo->count(); ++i) same = combo->itemText(i) == Q(items[i]);
    if (!same) {
        combo->clear();
        for (const std::string& item : items) combo->addItem(Q(item));
    }
    combo->setCurrentIndex(selected);
}

void CardDesignDialog::Refresh() {
    m_refreshing = true;
    const CardCatalogues& catalogues = m_design.catalogues();
    Fill(m_year, m_design.years(), m_design.yearIndex());
    Fill(m_month, CardDesign::Months(), m_design.monthIndex());
    Fill(m_day, m_design.Days(), m_design.dayIndex());
    m_dateNote->setText(Q(m_design.DateNote()));
    // The days the card may come back on follow its date and recipients.
    const Program::YearlyChoices yearly = m_program.DesignYearly();
    std::vector<std::string> rules;
    for (const YearlyRule& rule : yearly.rules) rules.push_back(RuleText(rule));
    Fill(m_yearlyRule, rules, yearly.chosen);
    m_yearly->setChecked(yearly.on);
    m_yearlyRule->setEnabled(yearly.on);
    Fill(m_paper, catalogues.papers.names, m_design.paperIndex());
    Fill(m_paperValues, catalogues.papers.values, m_design.paperIndex());
    Fill(m_music, catalogues.music.names, m_design.musicIndex());
    Fill(m_musicValues, catalogues.music.values, m_design.musicIndex());
    Fill(m_style, catalogues.styles, m_design.styleIndex());
    // A field is written only when it differs, so a field being typed in keeps its caret and undo
    // history across a Refresh.
    auto set = [](QLineEdit* edit, const std::string& value) {
        if (edit->text() != Q(value)) edit->setText(Q(value));
    };
    set(m_addressEntry, m_design.addressEntry());
    set(m_subject, m_design.subject());
    set(m_recipientNick, m_design.recipientNick());
    set(m_senderNick, m_design.senderNick());
    // The same guard applies to the greeting: an equal text is not reset.
    if (FromTextBox(m_greeting->toPlainText()) != m_design.greeting())
        m_greeting->setPlainText(ForTextBox(m_design.greeting()));
    m_recipients->Refresh();
    m_attachPicture->setChecked(m_program.attachPicture());
    // After closeEvent, m_player is null and the player is skipped.
    if (m_player) m_player->Refresh();
    m_refreshing = false;
}

void CardDesignDialog::AddRecipient() {
    m_design.SetAddressEntry(m_addressEntry->text().toStdString());
    // A refused address puts the focus back in the entry for correction.
    if (m_design.AddRecipient(m_program.prompter()) == CardDesign::AddResult::Refused)
        m_addressEntry->setFocus();
}

void CardDesignDialog::Send() { m_program.QueueDesign(); }

void CardDesignDialog::SaveDraft() { m_program.SaveDesignAsDraft(); }

// Nothing happens when PreviewDesign yields nothing. The window is created once, parented to the
// dialog, and reused. The page builder captures the design by reference, which holds because
// closeEvent deletes the preview window before the design goes.
void CardDesignDialog::Preview() {
    const auto file = m_program.PreviewDesign();
    if (!file) return;
    if (!m_previewWindow) m_previewWindow = new PreviewWindow(this);
    const CardDesign& design = m_design;
    m_previewWindow->ShowPage(
        design.player().Movie(), design.MusicValue(),
        [&design](const std::string& movie) { return design.PreviewPage(movie); }, m_program.dir());
    // Fitted to this dialog's screen, then shown, raised and activated to come to the front.
    FitOnScreen(m_previewWindow, screen());
    m_previewWindow->show();
    m_previewWindow->raise();
    m_previewWindow->activateWindow();
}

void CardDesignDialog::showEvent(QShowEvent* event) {
    m_program.SetDesignShown(true);
    QWidget::showEvent(event);
}

void CardDesignDialog::hideEvent(QHideEvent* event) {
    m_program.SetDesignShown(false);
    QWidget::hideEvent(event);
}

void CardDesignDialog::ShowAddressMenu(const QPoint& globalPosition) {
    m_addressMenu->popup(globalPosition);
}

void CardDesignDialog::closeEvent(QCloseEvent* event) {
    event->accept();
    // The design goes now, the dialog a little later: what plays and fetches for it goes first.
    delete m_previewWindow;
    // The nulled pointers make a later Refresh skip the player, and make previewWindow() report
    // none.
    m_previewWindow = nullptr;
    delete m_player;
    m_player = nullptr;
    emit closed();
}

void CardDesignDialog::mousePressEvent(QMouseEvent* event) {
    // Dragged by any free spot of its background.
    if (event->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
    QWidget::mousePressEvent(event);
}

}  // namespace velmora
