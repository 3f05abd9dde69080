/*
 * LinesModel shows a vector of strings owned elsewhere, reading it through a getter on every call.
 * It can add a note after a row's text, and a mark that turns a row red and becomes its tool tip.
 * Because the model keeps no copy of the lines, it learns of changes only through Refresh. Refresh
 * compares the line count and a hash of all lines with those last shown, and resets the model only
 * when they differ. ListBox puts the model in a list view with single selection and no editing,
 * and turns mouse presses and moves into signals.
 */
#include "ui/listbox.h"

#include <QColor>
#include <QMouseEvent>

namespace velmora {

LinesModel::LinesModel(Lines lines, QObject* parent)
    : QAbstractListModel(parent), m_lines(std::move(lines)) {
    // The starting count and fingerprint count as already shown, so a first Refresh on unchanged
    // lines returns false and keeps the selection.
    m_shownCount = m_lines().size();
    m_shownFingerprint = Fingerprint();
}

void LinesModel::SetRowHeight(int height) {
    m_rowHeight = height;
    // The reset makes the view ask for SizeHintRole again, so the new height takes effect.
    beginResetModel();
    endResetModel();
}

int LinesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_lines().size());
}

QVariant LinesModel::data(const QModelIndex& index, int role) const {
    const auto& lines = m_lines();
    if (!index.isValid() || static_cast<size_t>(index.row()) >= lines.size()) return {};
    // UserRole gives the bare line, without its note; text() reads this role.
    if (role == Qt::UserRole) return QString::fromStdString(lines[index.row()]);
    if (role == Qt::DisplayRole) {
        QString text = QString::fromStdString(lines[index.row()]);
        if (m_notes) {
            // Two ideographic spaces separate a line from its note.
            if (const std::string note = m_notes(index.row()); !note.empty())
                text += QStringLiteral("\u3000\u3000") + QString::fromStdString(note);
        }
        return text;
    }
    if (role == Qt::SizeHintRole && m_rowHeight > 0) return QSize(-1, m_rowHeight);
    if ((role == Qt::ForegroundRole || role == Qt::ToolTipRole) && m_marks) {
        const std::string mark = m_marks(index.row());
        if (mark.empty()) return {};
        if (role == Qt::ForegroundRole) return QColor(Qt::red);
        return QString::fromStdString(mark);
    }
    return {};
}

size_t LinesModel::Fingerprint() const {
    size_t hash = 0;
    // Each step multiplies the running hash by 1000003 and XORs in the line's hash, so the order
    // of the lines counts: the same lines in another order usually give another fingerprint.
    for (const std::string& line : m_lines())
        hash = hash * 1000003u ^ std::hash<std::string_view>()(line);
    return hash;
}

bool LinesModel::Refresh() {
    const size_t count = m_lines().size();
    const size_t fingerprint = Fingerprint();
    // Both values must match to skip the reset; an equal count with different text still resets.
    if (count == m_shownCount && fingerprint == m_shownFingerprint) return false;
    m_shownCount = count;
    m_shownFingerprint = fingerprint;
    beginResetModel();
    endResetModel();
    return true;
}

ListBox::ListBox(const QString& objectName, LinesModel::Lines lines, QWidget* parent)
    : QListView(parent), m_model(new LinesModel(std::move(lines), this)) {
    setObjectName(objectName);
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setMouseTracking(true);
}

void ListBox::SetRowHeight(int height) { m_model->SetRowHeight(height); }

void ListBox::Refresh() {
    // The selection is cleared only after a reset, so an unchanged list keeps the row the user
    // picked.
    if (!m_model->Refresh()) return;
    clearSelection();
    setCurrentIndex(QModelIndex());
}

int ListBox::selectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void ListBox::SelectRow(int row) {
    // Any row out of range, -1 included, clears the selection.
    if (row < 0 || row >= rowCount()) {
        clearSelection();
        return;
    }
    // With single selection, setting the current index also selects that row.
    setCurrentIndex(m_model->index(row));
}

QString ListBox::text(int row) const {
    return m_model->data(m_model->index(row), Qt::UserRole).toString();
}

void ListBox::mousePressEvent(QMouseEvent* event) {
    // The right press is accepted before QListView sees it, so it neither selects a row nor moves
    // the current row.
    if (event->button() == Qt::RightButton) {
        emit rightPressed(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) emit leftPressed();
    QListView::mousePressEvent(event);
}

void ListBox::mouseMoveEvent(QMouseEvent* event) {
    emit pointerMoved(event->position().toPoint());
    // Hover is reported only with no button held, so dragging does not change which row the tool
    // tip describes.
    if (event->buttons() == Qt::NoButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        emit hovered(index.isValid() ? index.row() : -1);
    }
    QListView::mouseMoveEvent(event);
}

}  // namespace velmora
