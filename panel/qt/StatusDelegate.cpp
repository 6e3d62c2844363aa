#include "panel/qt/StatusDelegate.h"

#include "panel/review/Review.h"

#include <QComboBox>

namespace qelvane::panel {

QWidget* StatusDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                      const QModelIndex&) const {
    auto* box = new QComboBox(parent);
    for (ReviewStatus status : {ReviewStatus::Pending, ReviewStatus::Approved, ReviewStatus::Returned}) {
        box->addItem(statusText(status));
    }
    // The choice is the edit: commit it without waiting for the editor to lose the focus.
    connect(box, &QComboBox::activated, this, [this, box] {
        emit const_cast<StatusDelegate*>(this)->commitData(box);
        emit const_cast<StatusDelegate*>(this)->closeEditor(box);
    });
    return box;
}

void StatusDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* box = static_cast<QComboBox*>(editor);
    box->setCurrentIndex(std::max(0, box->findText(index.data(Qt::EditRole).toString())));
}

void StatusDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                  const QModelIndex& index) const {
    model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
}

}  // namespace qelvane::panel
