/*
 * Adds a fixed accessible name to the standard cell editor and leaves the rest of the editing to
 * QStyledItemDelegate.
 */
#include "panel/qt/NoteDelegate.h"

namespace qelvane::panel {

using namespace Qt::StringLiterals;

QWidget* NoteDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    editor->setAccessibleName(u"备注"_s);
    return editor;
}

}  // namespace qelvane::panel
