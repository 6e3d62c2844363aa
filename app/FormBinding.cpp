#include "app/FormBinding.h"

#include "app/QtUi.h"
#include "app/Widgets.h"
#include "form/Routines.h"
#include "text/qt/QtText.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextBlockUserData>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>

namespace qelvane {

namespace {

// A line of the memo in code page 936, with a forced line break inside it as CR LF. The text holds
// no CR or LF of its own, so the breaks are marked as LF, encoded in one pass and widened afterwards.
std::optional<Text> encodeLine(QString line, char32_t* offending) {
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

// The encoded form of one paragraph of the memo, kept with it so that an edit re-encodes only the
// paragraphs it touched.
class EncodedBlock : public QTextBlockUserData {
  public:
    explicit EncodedBlock(Text text) : bytes(std::move(text)) {}
    Text bytes;
};

// Drops the encoded form of the paragraphs from `position` to `end` of a change.
void forgetEncoding(const QTextDocument& document, int position, int end) {
    const QTextBlock last = document.findBlock(end);
    for (QTextBlock block = document.findBlock(position); block.isValid(); block = block.next()) {
        block.setUserData(nullptr);
        if (block == last) {
            break;
        }
    }
}

// The memo's text as the model holds it: its paragraphs joined by CR LF. The raw paragraph text keeps
// every character as typed, U+00A0 included.
std::optional<Text> memoText(const QTextDocument& document, std::size_t sizeHint, char32_t* offending) {
    std::string joined;
    joined.reserve(sizeHint + 64);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        auto* encoded = static_cast<EncodedBlock*>(block.userData());
        if (encoded == nullptr) {
            std::optional<Text> line = encodeLine(block.text(), offending);
            if (!line) {
                return std::nullopt;
            }
            encoded = new EncodedBlock(*std::move(line));
            block.setUserData(encoded);
        }
        if (block != document.begin()) {
            joined += "\r\n";
        }
        joined += encoded->bytes.bytes();
    }
    return Text(std::move(joined));
}

void setRole(QWidget* widget, std::initializer_list<QPalette::ColorRole> roles, const QColor& colour) {
    QPalette palette = widget->palette();
    bool changed = false;
    for (const QPalette::ColorRole role : roles) {
        changed = changed || palette.color(role) != colour;
        palette.setColor(role, colour);
    }
    // Most controls keep the desktop's colours; setting them again would only cost a repolish.
    if (changed) {
        widget->setPalette(palette);
    }
}

}  // namespace

FormBinding::FormBinding(Form& form, const Widgets& widgets) : form_(form), widgets_(widgets) {
    {
        const QScopedValueRollback guard(applying_, true);
        for (int i = 0; i < form_.count(); ++i) {
            const Control& c = form_.control(i);
            showText(i);
            showItems(i);
            showColour(i);
            if (c.kind != Kind::LabelFrame) {
                widgets_.entry[i]->setEnabled(c.enabled);
            }
            widgets_.entry[i]->setVisible(c.visible);
        }
        for (const WindowAspect aspect : {WindowAspect::Caption, WindowAspect::CheckButtonCaption,
                                          WindowAspect::PrintPreviewEnabled, WindowAspect::Counter}) {
            showWindowAspect(aspect);
        }
    }
    for (int i = 0; i < form_.count(); ++i) {
        connectControl(i);
    }
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusChanged(now); });
    form_.setObserver(this);
    showWindowAspect(WindowAspect::Focus);
}

FormBinding::~FormBinding() {
    form_.setObserver(nullptr);
}

void FormBinding::connectControl(int index) {
    QWidget* widget = widgets_.entry[index];
    switch (form_.kind(index)) {
        case Kind::TextField: {
            auto* edit = static_cast<QLineEdit*>(widget);
            auto* validator = new CodePageValidator(edit);
            edit->setValidator(validator);
            connect(validator, &CodePageValidator::refused, this,
                    [this, index](char32_t character) { refuse(index, character); });
            connect(edit, &QLineEdit::textEdited, this,
                    [this, index](const QString& text) { fieldEdited(index, text); });
            break;
        }
        case Kind::Memo: {
            auto* memo = static_cast<MemoEdit*>(widget);
            connect(memo->document(), &QTextDocument::contentsChange, this,
                    [this, memo](int position, int, int added) {
                        forgetEncoding(*memo->document(), position, position + added);
                        if (!applying_) {
                            memoChangePosition_ = position;
                        }
                    });
            connect(memo, &QPlainTextEdit::textChanged, this, &FormBinding::memoChanged);
            connect(memo, &MemoEdit::keyReleased, this,
                    [this] { runHandler([this] { Memo1KeyUp(form_); }); });
            connect(memo, &MemoEdit::mouseReleased, this,
                    [this] { runHandler([this] { Memo1MouseUp(form_); }); });
            break;
        }
        case Kind::DropDown:
            connect(static_cast<QComboBox*>(widget), &QComboBox::activated, this, [this, index](int item) {
                {
                    const QScopedValueRollback guard(fromWidget_, index);
                    form_.setItemIndex(index, item);
                }
                if (index == idx::comboBox6) {
                    runHandler([this] { comboBox6Change(form_); });
                }
            });
            break;
        case Kind::CheckList:
            connect(static_cast<QListWidget*>(widget), &QListWidget::itemChanged, this,
                    [this, index](QListWidgetItem* item) {
                        if (applying_) {
                            return;
                        }
                        const int row = static_cast<QListWidget*>(widgets_.entry[index])->row(item);
                        const QScopedValueRollback guard(fromWidget_, index);
                        form_.setChecked(index, row, item->checkState() == Qt::Checked);
                    });
            break;
        case Kind::Button:
            if (index == idx::Button2) {
                connect(static_cast<QPushButton*>(widget), &QPushButton::clicked, this,
                        [this] { runHandler([this] { Button2Click(form_); }); });
            }
            break;
        case Kind::LabelFrame:
            break;
    }
}

void FormBinding::controlChanged(int index, Aspect aspect) {
    if (aspect == Aspect::Content || aspect == Aspect::Items || aspect == Aspect::Selection ||
        aspect == Aspect::Checks) {
        emit contentChanged();
    }
    const QScopedValueRollback guard(applying_, true);
    const Control& c = form_.control(index);
    QWidget* widget = widgets_.entry[index];
    switch (aspect) {
        case Aspect::Content:
            if (index != fromWidget_) {
                showText(index);
            }
            break;
        case Aspect::Items:
            showItems(index);
            break;
        case Aspect::Selection:
            if (index != fromWidget_) {
                showSelection(index);
            }
            break;
        case Aspect::Checks:
            if (index != fromWidget_) {
                showChecks(index);
            }
            break;
        case Aspect::Background:
            showColour(index);
            break;
        case Aspect::Enabled:
            // A label frame looks the same either way; its labels must not turn grey.
            if (c.kind != Kind::LabelFrame) {
                widget->setEnabled(c.enabled);
            }
            break;
        case Aspect::Visible:
            widget->setVisible(c.visible);
            break;
    }
}

void FormBinding::windowChanged(WindowAspect aspect) {
    const QScopedValueRollback guard(applying_, true);
    showWindowAspect(aspect);
}

void FormBinding::showText(int index) {
    const Control& c = form_.control(index);
    QWidget* widget = widgets_.entry[index];
    switch (c.kind) {
        case Kind::TextField: {
            auto* edit = static_cast<QLineEdit*>(widget);
            const QString text = toQString(c.text);
            if (edit->text() != text) {
                edit->setText(text);
                // Like a native edit box given a new text: the start of the text is in view.
                edit->setCursorPosition(0);
            }
            break;
        }
        case Kind::Memo:
            // The same text again would rebuild the whole document and lose the person's cursor and
            // undo history; the content check writes the trimmed memo back, mostly unchanged.
            if (memoShown_ != c.text) {
                static_cast<QPlainTextEdit*>(widget)->setPlainText(toQString(c.text));
                memoShown_ = c.text;
            }
            break;
        case Kind::Button:
            static_cast<QPushButton*>(widget)->setText(toQString(c.text));
            break;
        case Kind::DropDown:
        case Kind::CheckList:
        case Kind::LabelFrame:
            break;
    }
}

void FormBinding::showItems(int index) {
    const Control& c = form_.control(index);
    if (c.kind == Kind::DropDown) {
        auto* combo = static_cast<QComboBox*>(widgets_.entry[index]);
        QStringList items;
        items.reserve(static_cast<qsizetype>(c.items.size()));
        for (const Text& item : c.items) {
            items << toQString(item);
        }
        combo->clear();
        combo->addItems(items);
        combo->setCurrentIndex(c.itemIndex);
    } else if (c.kind == Kind::CheckList) {
        auto* list = static_cast<QListWidget*>(widgets_.entry[index]);
        list->clear();
        for (const Text& text : c.items) {
            auto* item = new QListWidgetItem(toQString(text), list);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        }
        showChecks(index);
    }
}

void FormBinding::showSelection(int index) {
    static_cast<QComboBox*>(widgets_.entry[index])->setCurrentIndex(form_.control(index).itemIndex);
}

void FormBinding::showChecks(int index) {
    const Control& c = form_.control(index);
    auto* list = static_cast<QListWidget*>(widgets_.entry[index]);
    for (int row = 0; row < list->count(); ++row) {
        list->item(row)->setCheckState(c.checked.at(static_cast<std::size_t>(row)) ? Qt::Checked
                                                                                   : Qt::Unchecked);
    }
}

void FormBinding::showColour(int index) {
    const Control& c = form_.control(index);
    QWidget* widget = widgets_.entry[index];
    const QColor colour = toQColor(c.colour);
    switch (c.kind) {
        case Kind::TextField:
        case Kind::Memo:
        case Kind::CheckList:
            setRole(widget, {QPalette::Base}, colour);
            break;
        case Kind::DropDown:
            // A pick-only list is drawn like a button; its drop-down part uses the base colour.
            setRole(widget, {QPalette::Button, QPalette::Base}, colour);
            break;
        case Kind::Button:
            setRole(widget, {QPalette::Button}, colour);
            break;
        case Kind::LabelFrame:
            setRole(widget, {QPalette::Window}, colour);
            widget->setAutoFillBackground(c.colour != colour::systemButtonFace);
            break;
    }
}

void FormBinding::showWindowAspect(WindowAspect aspect) {
    switch (aspect) {
        case WindowAspect::Caption:
            widgets_.window->setWindowTitle(toQString(form_.caption()));
            break;
        case WindowAspect::CheckButtonCaption:
            widgets_.checkButton->setText(toQString(form_.checkButtonCaption()));
            break;
        case WindowAspect::PrintPreviewEnabled:
            widgets_.printPreviewButton->setEnabled(form_.printPreviewEnabled());
            break;
        case WindowAspect::Counter:
            widgets_.counter->setText(toQString(form_.counterText()));
            setRole(widgets_.counter, {QPalette::WindowText}, toQColor(form_.counterColour()));
            break;
        case WindowAspect::Focus:
            if (form_.focus() >= 0) {
                QWidget* widget = widgets_.entry[form_.focus()];
                if (!widget->hasFocus()) {
                    widget->setFocus(Qt::OtherFocusReason);
                }
            }
            break;
    }
}

void FormBinding::fieldEdited(int index, const QString& text) {
    const std::optional<Text> bytes = fromQString(text);
    if (!bytes) {
        // The field's validator refuses such edits; should one slip through, the model stays the truth.
        const QScopedValueRollback guard(applying_, true);
        showText(index);
        return;
    }
    const QScopedValueRollback guard(fromWidget_, index);
    form_.setText(index, *bytes);
}

void FormBinding::memoChanged() {
    if (applying_) {
        return;
    }
    auto* memo = static_cast<QPlainTextEdit*>(widgets_.entry[idx::Memo1]);
    char32_t offending = 0;
    const std::optional<Text> bytes =
        memoText(*memo->document(), form_.control(idx::Memo1).text.size(), &offending);
    if (!bytes) {
        memoShown_.reset();
        refuse(idx::Memo1, offending);
        // The edit is undone once the memo has finished handling it, not from inside its own signal.
        if (!memoRestorePending_) {
            memoRestorePending_ = true;
            QMetaObject::invokeMethod(this, &FormBinding::restoreMemo, Qt::QueuedConnection);
        }
        return;
    }
    memoShown_ = bytes;
    const QScopedValueRollback guard(fromWidget_, idx::Memo1);
    form_.setText(idx::Memo1, *bytes);
}

void FormBinding::restoreMemo() {
    memoRestorePending_ = false;
    auto* memo = static_cast<QPlainTextEdit*>(widgets_.entry[idx::Memo1]);
    const QScopedValueRollback guard(applying_, true);
    showText(idx::Memo1);
    QTextCursor cursor(memo->document());
    cursor.setPosition(std::min(memoChangePosition_, memo->document()->characterCount() - 1));
    memo->setTextCursor(cursor);
}

void FormBinding::refuse(int index, char32_t character) {
    QWidget* widget = widgets_.entry[index];
    QApplication::beep();
    QToolTip::showText(widget->mapToGlobal(QPoint(0, widget->height())), refusalNotice(character), widget);
    emit characterRefused(index, character);
}

void FormBinding::focusChanged(QWidget* now) {
    if (applying_ || now == nullptr || now->window() != widgets_.window) {
        return;
    }
    const int index = indexOfWidget(now);
    if (index != form_.focus()) {
        form_.setFocus(index);
    }
}

int FormBinding::indexOfWidget(const QWidget* widget) const {
    for (int i = 0; i < kEntryControlCount; ++i) {
        if (widgets_.entry[i] == widget) {
            return i;
        }
    }
    return -1;
}

}  // namespace qelvane
