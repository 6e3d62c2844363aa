#pragma once
// The note is edited in the cell with a line editor that is named, for a screen reader, as its column.

#include <QStyledItemDelegate>

namespace qelvane::panel {

class NoteDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
};

}  // namespace qelvane::panel
