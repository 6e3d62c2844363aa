#include "app/Widgets.h"

#include "text/qt/QtText.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>

namespace qelvane {

Panel::Panel(bool singleBorder, QWidget* parent) : QWidget(parent), singleBorder_(singleBorder) {
    const int border = singleBorder ? 1 : 0;
    setContentsMargins(border, border, border, border);
}

void Panel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRect r = rect();
    if (singleBorder_) {
        painter.setPen(palette().color(QPalette::Shadow));
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        r = contentsRect();
    }
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
}

MemoEdit::MemoEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
}

void MemoEdit::keyReleaseEvent(QKeyEvent* event) {
    QPlainTextEdit::keyReleaseEvent(event);
    // A held key repeats its press, not its release: only the real release counts.
    if (!event->isAutoRepeat()) {
        emit keyReleased();
    }
}

void MemoEdit::mouseReleaseEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseReleaseEvent(event);
    emit mouseReleased();
}

void MemoEdit::inputMethodEvent(QInputMethodEvent* event) {
    QPlainTextEdit::inputMethodEvent(event);
    // Only a commit changes the text; the text being composed is not yet the memo's.
    if (!event->commitString().isEmpty() || event->replacementLength() != 0) {
        emit keyReleased();
    }
}

void PushButton::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QPushButton::keyPressEvent(event);
        return;
    }
    // One press for one stroke, as with Space: holding Enter down does not repeat the command.
    if (!event->isAutoRepeat()) {
        click();
    }
    event->accept();
}

QValidator::State CodePageValidator::validate(QString& input, int& position) const {
    // A text field is one line of the data file: a pasted CR LF, CR or LF becomes one space, so that
    // nothing pasted is lost and no later line of the file moves.
    if (input.contains(u'\r') || input.contains(u'\n')) {
        QString joined;
        joined.reserve(input.size());
        int cursor = position;
        for (qsizetype i = 0; i < input.size(); ++i) {
            const QChar c = input.at(i);
            if (c == u'\r' && i + 1 < input.size() && input.at(i + 1) == u'\n') {
                cursor -= i < position ? 1 : 0;
                continue;
            }
            joined += c == u'\r' || c == u'\n' ? QChar(u' ') : c;
        }
        input = joined;
        position = cursor;
    }
    char32_t offending = 0;
    if (fromQString(input, &offending)) {
        return Acceptable;
    }
    emit refused(offending);
    return Invalid;
}

QSize FixedHeightItems::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), height_);
}

QFont fontFor(const FontSpec& spec) {
    const QString family = fromSource(spec.family);
    QStringList families{family};
    // The Windows faces by their own names first, then the Chinese faces Debian ships. For 宋体 that is the
    // face whose Latin letters are half as wide as a Chinese character, as in the Windows face, so that
    // texts such as "XXXX年至XXXX年" fit the fields they were laid out for.
    if (family == QString::fromUtf8("宋体")) {
        families << QStringLiteral("SimSun") << QStringLiteral("NSimSun")
                 << QStringLiteral("Noto Sans Mono CJK SC");
    } else if (family == QString::fromUtf8("黑体")) {
        families << QStringLiteral("SimHei") << QStringLiteral("Noto Sans CJK SC");
    }
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(spec.height);
    font.setBold(spec.bold);
    return font;
}

}  // namespace qelvane
