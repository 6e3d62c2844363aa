#pragma once
// The few widget kinds the window needs beyond Qt's own, and the mapping of the model's fonts and
// colours onto Qt.

#include "form/Catalogue.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPoint>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QValidator>
#include <QWidget>

namespace qelvane {

// A panel with a raised edge one pixel wide; with a single-line border around it, the border is
// outside the client area, so children are placed one pixel further in.
class Panel : public QWidget {
    Q_OBJECT
  public:
    Panel(bool singleBorder, QWidget* parent);
    // Where a child's Left, Top of 0, 0 lies.
    QPoint clientOrigin() const { return contentsRect().topLeft(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool singleBorder_;
};

// The memo: word-wrapping, no scroll bars, Enter breaks the line, Tab leaves the field. It reports
// the person's key and mouse-button releases; text committed by an input method counts as a key
// release, since the keys that made it went to the input method.
class MemoEdit : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit MemoEdit(QWidget* parent);

  signals:
    void keyReleased();
    void mouseReleased();

  protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
};

// A button of the window: Enter presses it as well as Space, as keyboard users expect of a command.
class PushButton : public QPushButton {
    Q_OBJECT
  public:
    using QPushButton::QPushButton;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Refuses an edit of a text field that would bring in a character code page 936 cannot hold, and turns
// line breaks into spaces.
class CodePageValidator : public QValidator {
    Q_OBJECT
  public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override;

  signals:
    void refused(char32_t character) const;
};

// Items of a fixed height, as the lists of the form have them.
class FixedHeightItems : public QStyledItemDelegate {
    Q_OBJECT
  public:
    FixedHeightItems(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    int height_;
};

QFont fontFor(const FontSpec& spec);

}  // namespace qelvane
