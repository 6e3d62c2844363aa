#include "panel/qt/StatusDelegate.h"

#include "panel/review/Review.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QWheelEvent>

namespace qelvane::panel {

using namespace Qt::StringLiterals;

namespace {

// A drop-down that tells a choice made in its open list from a step of the arrow keys or the wheel
// over the closed one, which Qt reports alike.
class StatusBox : public QComboBox {
  public:
    using QComboBox::QComboBox;
    bool stepping() const { return stepping_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        stepping_ = true;
        QComboBox::keyPressEvent(event);
        stepping_ = false;
    }
    void wheelEvent(QWheelEvent* event) override {
        stepping_ = true;
        QComboBox::wheelEvent(event);
        stepping_ = false;
    }

  private:
    bool stepping_ = false;
};

}  // namespace

QWidget* StatusDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                      const QModelIndex&) const {
    auto* box = new StatusBox(parent);
    box->setAccessibleName(u"审核状态"_s);
    for (ReviewStatus status : {ReviewStatus::Pending, ReviewStatus::Approved, ReviewStatus::Returned}) {
        box->addItem(statusText(status));
    }
    // A choice in the open list is the edit: commit it without waiting for the editor to lose the focus.
    connect(box, &QComboBox::activated, this, [this, box] {
        if (!box->stepping()) {
            emit const_cast<StatusDelegate*>(this)->commitData(box);
            emit const_cast<StatusDelegate*>(this)->closeEditor(box);
        }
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
