#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <functional>
#include <string>
#include <vector>

namespace velmora {

// The lines of an engine list, shown without a copy: the model reads them through a getter
// and is told to reset after every change.
class LinesModel : public QAbstractListModel {
    Q_OBJECT
  public:
    using Lines = std::function<const std::vector<std::string>&()>;
    LinesModel(Lines lines, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Shows the lines again; false when they are what was shown already.
    bool Refresh();
    // A fixed height for every row (0: the style's own).
    void SetRowHeight(int height);
    // What is wrong with a line, shown in red with the text as its tool tip; empty for a line
    // that is fine.
    using Marks = std::function<std::string(int row)>;
    void SetMarks(Marks marks) { m_marks = std::move(marks); }
    // A note shown after a line (a contact's next birthday); empty for none. text() leaves it
    // out.
    using Notes = std::function<std::string(int row)>;
    void SetNotes(Notes notes) { m_notes = std::move(notes); }

  private:
    // What was shown last: the view is filled again only when the lines changed.
    size_t Fingerprint() const;

    Lines m_lines;
    Marks m_marks;
    Notes m_notes;
    int m_rowHeight = 0;
    size_t m_shownCount = 0;
    size_t m_shownFingerprint = 0;
};

// A list box: one line selected at a time; the right button opens a menu without changing the
// selection; moving the pointer with no button held reports the line under it.
class ListBox : public QListView {
    Q_OBJECT
  public:
    ListBox(const QString& objectName, LinesModel::Lines lines, QWidget* parent);

    // Shows the engine list again. A list whose lines changed is filled again with no line
    // selected (the line that was selected may be another one now, or gone); one that did not
    // change keeps its selection.
    void Refresh();
    // The selected position, -1 for none.
    int selectedRow() const;
    void SelectRow(int row);
    int rowCount() const { return m_model->rowCount(); }
    // Rows this high, so that a given number of lines fits a list of a given height.
    void SetRowHeight(int height);
    void SetMarks(LinesModel::Marks marks) { m_model->SetMarks(std::move(marks)); }
    void SetNotes(LinesModel::Notes notes) { m_model->SetNotes(std::move(notes)); }
    // Paints the lines again, for notes that changed while the lines did not.
    void Repaint() { viewport()->update(); }
    QString text(int row) const;

  signals:
    void rightPressed(const QPoint& globalPosition);
    // The left button went down anywhere in the list, on a line or not.
    void leftPressed();
    // The line under the pointer (-1 over no line), reported while no button is held.
    void hovered(int row);
    // The pointer moved over the list (also while a button is held), in the list's pixels.
    void pointerMoved(const QPoint& position);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    LinesModel* m_model;
};

}  // namespace velmora
