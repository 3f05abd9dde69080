#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include "program/program.h"
#include "ui/desktop.h"
#include "ui/flashplayerwidget.h"
#include "ui/listbox.h"
#include "ui/previewwindow.h"

namespace velmora {

// The card design dialog (Form4): a view of the program's CardDesign. Typing goes into the
// design at once; changes made from elsewhere (a reopened record, a card opened from the
// library) come back through Refresh. Closing it drops the design. "预览" shows the page in a
// window of its own.
class CardDesignDialog : public QWidget {
    Q_OBJECT
  public:
    CardDesignDialog(Program& program, QWidget* parent = nullptr);

    // Shows the design's state again.
    void Refresh();
    FlashPlayerWidget* player() const { return m_player; }
    // The preview window, once "预览" has been pressed.
    PreviewWindow* previewWindow() const { return m_previewWindow; }

  signals:
    // The user closed the dialog; the design is gone.
    void closed();

  protected:
    void closeEvent(QCloseEvent* event) override;
    // A harvest changes the design's card only while the dialog is not on the screen.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    QLabel* AddLabel(const QString& objectName, const QString& text, int left, int top, int width,
                     int height);
    template <typename W>
    W* Place(W* widget, const QString& objectName, int left, int top, int width, int height);
    QComboBox* AddCombo(const QString& objectName, int left, int top, int width, int height);
    static void Fill(QComboBox* combo, const std::vector<std::string>& items, int selected);

    void AddRecipient();
    void Send();
    void SaveDraft();
    void Preview();
    void ShowAddressMenu(const QPoint& globalPosition);

    Program& m_program;
    CardDesign& m_design;
    bool m_refreshing = false;

    FlashPlayerWidget* m_player;
    QComboBox* m_year;           // Combo3(0)
    QComboBox* m_month;          // Combo3(1)
    QComboBox* m_day;            // Combo3(2)
    QLabel* m_dateNote;          // the lunar date and festival of the chosen day
    QCheckBox* m_yearly;         // "每年发送"
    QComboBox* m_yearlyRule;     // which day of the year it follows
    QPlainTextEdit* m_greeting;  // txtMessage
    QLineEdit* m_addressEntry;   // Text2
    QPushButton* m_add;          // Command1
    ListBox* m_recipients;       // getaddress
    QLineEdit* m_subject;        // subject
    QLineEdit* m_recipientNick;  // Text1
    QLineEdit* m_senderNick;     // Text3
    QComboBox* m_music;          // Combo2(0)
    QComboBox* m_musicValues;    // Combo2(1), hidden
    QComboBox* m_paper;          // Combo1(0)
    QComboBox* m_paperValues;    // Combo1(1), hidden
    QComboBox* m_style;          // Combo4
    QPushButton* m_draft;        // Command2
    QPushButton* m_preview;      // cmdExit
    QPushButton* m_send;         // CmdSend
    QCheckBox* m_attachPicture;  // the mail carries the card's animated picture
    QMenu* m_addressMenu;        // pop1
    PreviewWindow* m_previewWindow = nullptr;
};

}  // namespace velmora
