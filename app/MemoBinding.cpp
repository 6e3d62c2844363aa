#include "app/MemoBinding.h"

#include "app/QtUi.h"
#include "app/Widgets.h"
#include "form/Routines.h"
#include "text/qt/QtText.h"

#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <optional>
#include <vector>

namespace qelvane {

namespace {

// A paragraph of the memo in code page 936, with a forced line break inside it as CR LF. The text holds
// no CR or LF of its own, so the breaks are marked as LF, encoded in one pass and widened afterwards.
std::optional<Text> encodeParagraph(QString line, char32_t* offending) {
    qsizetype breaks = 0;
    for (QChar& c : line) {
        if (c == QChar::LineSeparator) {
            c = u'\n';
            ++breaks;
        }
    }
    std::optional<Text> encoded = fromQString(line, offending);
    if (!encoded || breaks == 0) {
        return encoded;
    }
    const std::string& narrow = encoded->bytes();
    std::string wide;
    wide.reserve(narrow.size() + static_cast<std::size_t>(breaks));
    std::size_t from = 0;
    for (std::size_t lf = narrow.find('\n'); lf != std::string::npos; lf = narrow.find('\n', from)) {
        wide.append(narrow, from, lf - from).append("\r\n");
        from = lf + 1;
    }
    wide.append(narrow, from);
    return Text(std::move(wide));
}

// The bytes a character of the memo stands for when it is a blank: a forced break is CR LF.
int blankBytes(QChar c) {
    if (c == QChar::LineSeparator) {
        return 2;
    }
    return c.unicode() <= 0x20 ? 1 : 0;
}

}  // namespace

MemoBinding::MemoBinding(Form& form, MemoEdit& memo, QObject* parent)
    : QObject(parent), form_(form), memo_(memo) {
    connect(memo_.document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { documentChanged(position, added); });
    connect(&memo_, &MemoEdit::keyReleased, this, [this] { runHandler([this] { Memo1KeyUp(form_); }); });
    connect(&memo_, &MemoEdit::mouseReleased, this, [this] { runHandler([this] { Memo1MouseUp(form_); }); });
    show();
}

void MemoBinding::show() {
    if (editing_) {
        return;
    }
    const QScopedValueRollback guard(applying_, true);
    memo_.setPlainText(toQString(form_.control(idx::Memo1).text));
    // A lone CR or LF in the model's text is a paragraph of the widget but no break of the model's.
    inStep_ = static_cast<std::size_t>(memo_.document()->blockCount()) == form_.memoParagraphCount();
}

void MemoBinding::showTrimmed(std::size_t head, std::size_t tail) {
    if (head == 0 && tail == 0) {
        return;
    }
    const int headSpan = inStep_ ? blankSpan(head, false) : -1;
    const int tailSpan = inStep_ ? blankSpan(tail, true) : -1;
    if (headSpan < 0 || tailSpan < 0) {
        show();
        return;
    }
    const QScopedValueRollback guard(applying_, true);
    QTextDocument* document = memo_.document();
    const int end = document->characterCount() - 1;
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.setPosition(std::max(headSpan, end - tailSpan));
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.setPosition(0);
    cursor.setPosition(headSpan, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
    inStep_ = static_cast<std::size_t>(document->blockCount()) == form_.memoParagraphCount();
}

int MemoBinding::blankSpan(std::size_t bytes, bool fromEnd) const {
    const QTextDocument* document = memo_.document();
    std::size_t seen = 0;
    int span = 0;
    for (QTextBlock block = fromEnd ? document->lastBlock() : document->firstBlock();
         seen < bytes && block.isValid(); block = fromEnd ? block.previous() : block.next()) {
        const QString text = block.text();
        for (qsizetype k = 0; k < text.size() && seen < bytes; ++k) {
            const int b = blankBytes(text.at(fromEnd ? text.size() - 1 - k : k));
            if (b == 0) {
                return -1;
            }
            seen += static_cast<std::size_t>(b);
            ++span;
        }
        if (seen < bytes) {
            if (!(fromEnd ? block.previous() : block.next()).isValid()) {
                return -1;
            }
            seen += 2;  // the CR LF between two paragraphs
            ++span;
        }
    }
    return seen == bytes ? span : -1;
}

void MemoBinding::documentChanged(int position, int added) {
    if (applying_) {
        return;
    }
    changePosition_ = position;
    if (restorePending_) {
        return;
    }
    if (!inStep_) {
        takeWholeText();
        return;
    }
    const QTextDocument* document = memo_.document();
    QTextBlock last = document->findBlock(position + added);
    if (!last.isValid()) {
        last = document->lastBlock();
    }
    const QTextBlock first = document->findBlock(position);
    const auto start = static_cast<std::size_t>(first.blockNumber());
    const std::size_t changed = static_cast<std::size_t>(last.blockNumber()) - start + 1;
    const auto blocks = static_cast<std::size_t>(document->blockCount());
    const std::size_t paragraphs = form_.memoParagraphCount();
    // The paragraphs outside the change are the same on both sides.
    if (changed + paragraphs <= blocks || start + changed + paragraphs - blocks > paragraphs) {
        takeWholeText();
        return;
    }
    const std::size_t removed = changed + paragraphs - blocks;
    std::vector<Text> encoded;
    encoded.reserve(changed);
    for (QTextBlock block = first;; block = block.next()) {
        char32_t offending = 0;
        std::optional<Text> bytes = encodeParagraph(block.text(), &offending);
        if (!bytes) {
            refuse(offending);
            return;
        }
        encoded.push_back(*std::move(bytes));
        if (block == last) {
            break;
        }
    }
    const QScopedValueRollback guard(editing_, true);
    form_.replaceMemoParagraphs(start, removed, encoded);
}

// The whole document into the model, when its paragraphs are not the model's.
void MemoBinding::takeWholeText() {
    std::string joined;
    for (QTextBlock block = memo_.document()->begin(); block.isValid(); block = block.next()) {
        char32_t offending = 0;
        const std::optional<Text> bytes = encodeParagraph(block.text(), &offending);
        if (!bytes) {
            refuse(offending);
            return;
        }
        if (block != memo_.document()->begin()) {
            joined += "\r\n";
        }
        joined += bytes->bytes();
    }
    {
        const QScopedValueRollback guard(editing_, true);
        form_.setText(idx::Memo1, Text(std::move(joined)));
    }
    inStep_ = static_cast<std::size_t>(memo_.document()->blockCount()) == form_.memoParagraphCount();
}

void MemoBinding::refuse(char32_t character) {
    inStep_ = false;
    emit refused(character);
    // The edit is undone once the memo has finished handling it, not from inside its own signal.
    if (!restorePending_) {
        restorePending_ = true;
        QMetaObject::invokeMethod(this, &MemoBinding::restore, Qt::QueuedConnection);
    }
}

void MemoBinding::restore() {
    restorePending_ = false;
    show();
    QTextCursor cursor(memo_.document());
    cursor.setPosition(std::min(changePosition_, memo_.document()->characterCount() - 1));
    memo_.setTextCursor(cursor);
}

}  // namespace qelvane
