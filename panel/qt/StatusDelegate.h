#pragma once
// The review status is chosen from its three values in a drop-down. A choice in the open list is
// written at once; with the list closed the arrow keys move through the values, Enter writes the one
// shown and Escape leaves the old one, so that a keyboard user chooses as a mouse user does.

#include <QStyledItemDelegate>

namespace qelvane::panel {

class StatusDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

}  // namespace qelvane::panel
