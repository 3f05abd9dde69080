#include "ui/listbox.h"

#include <QMouseEvent>

namespace velmora {

LinesModel::LinesModel(Lines lines, QObject* parent)
    : QAbstractListModel(parent), m_lines(std::move(lines)) {}

int LinesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_lines().size());
}

QVariant LinesModel::data(const QModelIndex& index, int role) const {
    const auto& lines = m_lines();
    if (!index.isValid() || static_cast<size_t>(index.row()) >= lines.size()) return {};
    if (role == Qt::DisplayRole) return QString::fromStdString(lines[index.row()]);
    if (role == Qt::SizeHintRole && m_rowHeight > 0) return QSize(-1, m_rowHeight);
    return {};
}

void LinesModel::Refresh() {
    beginResetModel();
    endResetModel();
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

void ListBox::SetRowHeight(int height) {
    m_model->SetRowHeight(height);
    m_model->Refresh();
}

void ListBox::Refresh() {
    m_model->Refresh();
    clearSelection();
    setCurrentIndex(QModelIndex());
}

int ListBox::selectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void ListBox::SelectRow(int row) {
    if (row < 0 || row >= rowCount()) {
        clearSelection();
        return;
    }
    setCurrentIndex(m_model->index(row));
}

QString ListBox::text(int row) const {
    return m_model->data(m_model->index(row), Qt::DisplayRole).toString();
}

void ListBox::mousePressEvent(QMouseEvent* event) {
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
    if (event->buttons() == Qt::NoButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        emit hovered(index.isValid() ? index.row() : -1);
    }
    QListView::mouseMoveEvent(event);
}

}  // namespace velmora
