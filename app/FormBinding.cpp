/*
 * Carries changes both ways between the form model and the widgets without letting them echo. An
 * edit goes from a widget's signal into the model with fromWidget_ set, and the model's report of
 * that change comes back through controlChanged, which leaves that one widget alone. A change from
 * the program arrives at the same observer methods, which write to the widgets with applying_ set,
 * so that signals caused by it are not taken for the person's. The widgets are filled first, then
 * connected, and only then is the model observed.
 */
#include "app/FormBinding.h"

#include "app/MemoBinding.h"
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
#include <QToolTip>

namespace qelvane {

namespace {

// Gives several palette roles one colour. The loop sets each role even after a difference is
// found, because the whole palette is handed over at once.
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

// Keeps a reference to the form, which must outlive the binding, and a copy of the widget
// pointers, which must all be set by now. The memo's text is not shown in the first loop: memo_ is
// still null until connectControl makes its binding.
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
    // Connected after the filling above, so the first texts and choices raise none of these slots.
    for (int i = 0; i < form_.count(); ++i) {
        connectControl(i);
    }
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusChanged(now); });
    form_.setObserver(this);
    // Focus comes last and without applying_: should focusChanged hear of it, it finds the model's
    // own index and writes nothing back.
    showWindowAspect(WindowAspect::Focus);
}

FormBinding::~FormBinding() {
    // The form lives on and would otherwise keep calling a destroyed observer.
    form_.setObserver(nullptr);
}

// Picks, where Qt has one, a signal that setting the widget from code does not raise: textEdited
// is silent on setText, and activated on setCurrentIndex. The casts rely on each widget being of
// the class that createControl in MainWindow.cpp makes for its kind.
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
        case Kind::Memo:
            // Owned by this object as its parent. From here on showText and textTrimmed have a
            // memo to pass changes to.
            memo_ = new MemoBinding(form_, *static_cast<MemoEdit*>(widget), this);
            connect(memo_, &MemoBinding::refused, this,
                    [this, index](char32_t character) { refuse(index, character); });
            break;
        case Kind::DropDown:
            connect(static_cast<QComboBox*>(widget), &QComboBox::activated, this, [this, index](int item) {
                {
                    // The inner block ends the guard before the handler runs: what comboBox6Change
                    // does to this same control must reach the widget, and would be skipped while
                    // fromWidget_ still named it.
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
                        // Unlike the other signals, itemChanged is also raised when code sets an
                        // item's flags or check state, as showItems and showChecks do; without
                        // this test their half-filled list would be written back into the model.
                        if (applying_) {
                            return;
                        }
                        const int row = static_cast<QListWidget*>(widgets_.entry[index])->row(item);
                        const QScopedValueRollback guard(fromWidget_, index);
                        form_.setChecked(index, row, item->checkState() == Qt::Checked);
                    });
            break;
        case Kind::Button:
            // Any other button in the entry panel is shown but does nothing when clicked.
            if (index == idx::Button2) {
                connect(static_cast<QPushButton*>(widget), &QPushButton::clicked, this,
                        [this] { runHandler([this] { Button2Click(form_); }); });
            }
            break;
        case Kind::LabelFrame:
            break;
    }
}

// Called by the model for each change of a control, whoever made it. The four aspects that make up
// the content are announced first, also for the person's own edits, whose widget is then left as
// it is.
void FormBinding::controlChanged(int index, Aspect aspect) {
    if (aspect == Aspect::Content || aspect == Aspect::Items || aspect == Aspect::Selection ||
        aspect == Aspect::Checks) {
        emit contentChanged();
    }
    // The guard puts back the earlier value, not false, so a change reported while another is
    // being shown leaves applying_ true for the outer one.
    const QScopedValueRollback guard(applying_, true);
    const Control& c = form_.control(index);
    QWidget* widget = widgets_.entry[index];
    switch (aspect) {
        case Aspect::Content:
            // While the person types in field 3, fromWidget_ is 3: its own Content report is
            // skipped, but a change this causes in field 5 is still shown. Writing field 3 again
            // could throw the cursor to the start.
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
    // Moving the focus makes Qt report it to focusChanged, which ignores it while applying_ is
    // set.
    const QScopedValueRollback guard(applying_, true);
    showWindowAspect(aspect);
}

// The memo is told how much went from head and tail instead of being shown anew. That path
// bypasses controlChanged, so it has to emit contentChanged itself; the other branch gets it from
// there.
void FormBinding::textTrimmed(int index, std::size_t head, std::size_t tail) {
    if (form_.kind(index) == Kind::Memo && memo_ != nullptr) {
        emit contentChanged();
        memo_->showTrimmed(head, tail);
    } else {
        controlChanged(index, Aspect::Content);
    }
}

void FormBinding::showText(int index) {
    const Control& c = form_.control(index);
    QWidget* widget = widgets_.entry[index];
    switch (c.kind) {
        case Kind::TextField: {
            auto* edit = static_cast<QLineEdit*>(widget);
            const QString text = toQString(c.text);
            // Setting an equal text would still move the cursor and clear the field's undo
            // history.
            if (edit->text() != text) {
                edit->setText(text);
                // Like a native edit box given a new text: the start of the text is in view.
                edit->setCursorPosition(0);
            }
            break;
        }
        case Kind::Memo:
            if (memo_ != nullptr) {
                memo_->show();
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
        // Needed after the items are in: a combo box filled from empty picks its first item by
        // itself, so a model index of -1 would otherwise show item 0.
        combo->setCurrentIndex(c.itemIndex);
    } else if (c.kind == Kind::CheckList) {
        auto* list = static_cast<QListWidget*>(widgets_.entry[index]);
        list->clear();
        for (const Text& text : c.items) {
            auto* item = new QListWidgetItem(toQString(text), list);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        }
        // A new item has no check state and draws no box until it is given one.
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
        // The model must hold a check for every row of the list, or at() throws; when the number
        // of items changes, the rows have to be rebuilt by showItems first.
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
            // A child widget paints no background of its own by default. A frame in the system
            // face colour keeps it so and lets its parent show through; any other colour has to be
            // filled in.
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
            // -1 means that no entry control has the focus, as after a click on a command button;
            // the keyboard focus then stays where it is.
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
    // The model reports this change back before setText returns, and the guard keeps
    // controlChanged from rewriting the field under the cursor.
    const QScopedValueRollback guard(fromWidget_, index);
    form_.setText(index, *bytes);
}

void FormBinding::refuse(int index, char32_t character) {
    QWidget* widget = widgets_.entry[index];
    QApplication::beep();
    // The notice hangs from the widget's lower left corner: for a field 20 pixels high at (100,
    // 200) on the screen it is placed at (100, 220).
    QToolTip::showText(widget->mapToGlobal(QPoint(0, widget->height())), refusalNotice(character), widget);
    emit characterRefused(index, character);
}

void FormBinding::focusChanged(QWidget* now) {
    // A null widget means that the program lost the focus, and another window may be a dialog or
    // an open list. In both cases the model keeps its last control, so the focus can return there.
    if (applying_ || now == nullptr || now->window() != widgets_.window) {
        return;
    }
    const int index = indexOfWidget(now);
    // Command buttons are not among the entry controls, so focus on one is stored as -1. The
    // comparison stops a focus that came from the model from being set again.
    if (index != form_.focus()) {
        form_.setFocus(index);
    }
}

// Matches the widget itself, not a child inside it; the position found is the control's index in
// the form.
int FormBinding::indexOfWidget(const QWidget* widget) const {
    for (int i = 0; i < kEntryControlCount; ++i) {
        if (widgets_.entry[i] == widget) {
            return i;
        }
    }
    return -1;
}

}  // namespace qelvane
