/*
 * Shows the page address dialog's state as a frameless tool window kept above others. The editable
 * combo lists the state's entries and writes typed text back into the state. The buttons pass the
 * state to the program's choose and choose-all actions; choose-all and cancel also close the
 * window, and closing tells the state to Close. Refresh reloads the combo from the state, with
 * m_refreshing keeping its own edits from being written back. The combo's tool tip follows its
 * current text.
 */
#include "ui/pageaddresswindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "ui/desktop.h"

namespace velmora {

PageAddressWindow::PageAddressWindow(Program& program, PageAddressDialog& state, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_program(program),
      m_state(state) {
    setObjectName(QStringLiteral("PageAddressWindow"));  // Form2
    setAttribute(Qt::WA_DeleteOnClose);
    // Without a title bar the frame is the only edge the dialog has.
    setAutoFillBackground(true);

    m_label = new QLabel(QStringLiteral("选择或输入包含Flash动画网址："), this);
    m_label->setObjectName(QStringLiteral("addressLabel"));
    m_addresses = new QComboBox(this);
    m_addresses->setObjectName(QStringLiteral("addressCombo"));
    m_addresses->setEditable(true);
    // Typed text never becomes a new list entry; the list comes only from the state's entries.
    m_addresses->setInsertPolicy(QComboBox::NoInsert);
    m_addresses->lineEdit()->setObjectName(QStringLiteral("addressText"));
    m_addresses->installEventFilter(this);
    // The line edit gets the clicks and keys typed into the combo, so it needs the filter as well
    // as the combo.
    m_addresses->lineEdit()->installEventFilter(this);

    auto makeButton = [this](const QString& objectName, const QString& caption) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(objectName);
        button->setAutoDefault(false);
        return button;
    };
    m_choose = makeButton(QStringLiteral("chooseButton"), QStringLiteral("选择"));
    m_chooseAll = makeButton(QStringLiteral("chooseAllButton"), QStringLiteral("全部选择"));
    m_cancel = makeButton(QStringLiteral("cancelButton"), QStringLiteral("取消"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_choose);
    buttons->addWidget(m_chooseAll);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->addWidget(m_label);
    layout->addWidget(m_addresses);
    layout->addStretch();
    layout->addLayout(buttons);

    auto* frame = new QFrame(this);  // the border a caption-less tool window keeps
    frame->setObjectName(QStringLiteral("windowFrame"));
    frame->setFrameStyle(QFrame::Box | QFrame::Raised);
    // The frame lets clicks through to the window, so a press on the border still starts a drag,
    // and lowering it keeps it behind the controls.
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    frame->lower();

    // 5175 x 1680 twips, or what the captions need where the font is larger.
    const QSize size = layout->sizeHint().expandedTo(QSize(Px(5175), Px(1680)));
    setFixedSize(size);
    // The frame is sized only after the window's size is fixed, so it covers the whole window.
    frame->setGeometry(rect());

    connect(m_addresses, &QComboBox::editTextChanged, this, [this](const QString& text) {
        // Filling the combo in Refresh also emits editTextChanged, and this guard keeps those
        // changes out of the state.
        if (!m_refreshing) m_state.SetText(text.toStdString());
    });
    connect(m_addresses, &QComboBox::activated, this, [this] { ShowTextAsTooltip(); });
    connect(m_choose, &QPushButton::clicked, this,
            [this] { m_program.ChoosePageAddress(m_state); });
    connect(m_chooseAll, &QPushButton::clicked, this, [this] {
        m_program.ChooseAllPageAddresses(m_state);
        close();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);

    Refresh();
    // The window is centred in the primary screen's available area; with no screen it stays where
    // it was placed.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void PageAddressWindow::Refresh() {
    m_refreshing = true;
    m_addresses->clear();
    for (const auto& entry : m_state.entries()) m_addresses->addItem(QString::fromStdString(entry));
    if (!m_state.entries().empty()) m_addresses->setCurrentIndex(0);
    // The state's text is set after the first entry is selected, so the text the state holds wins
    // over the entry.
    m_addresses->setEditText(QString::fromStdString(m_state.text()));
    m_refreshing = false;
    ShowTextAsTooltip();
}

void PageAddressWindow::ShowTextAsTooltip() { m_addresses->setToolTip(m_addresses->currentText()); }

bool PageAddressWindow::eventFilter(QObject* watched, QEvent* event) {
    // A click, the focus coming in, or a key (before it changes the text) shows the text as the
    // tool tip.
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::FocusIn:
        case QEvent::KeyPress:
            ShowTextAsTooltip();
            break;
        default:
            break;
    }
    // The filter only updates the tool tip and never consumes an event.
    return QWidget::eventFilter(watched, event);
}

void PageAddressWindow::mousePressEvent(QMouseEvent* event) {
    // Dragged by its background, as if by a title bar.
    if (event->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
    QWidget::mousePressEvent(event);
}

void PageAddressWindow::closeEvent(QCloseEvent* event) {
    // The state is closed before the base handling; with WA_DeleteOnClose the widget is then
    // deleted.
    m_state.Close();
    QWidget::closeEvent(event);
}

}  // namespace velmora
