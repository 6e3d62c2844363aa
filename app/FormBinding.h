#pragma once
// Keeps the widgets of the window and the form model in step. A change in the model shows at once in
// its widget; an edit by the person reaches the model at once. Only the person's own actions raise the
// program's handlers (the memo's key and mouse releases, a choice in comboBox6, a click on Button2):
// what the program sets never does.

#include "form/Form.h"

#include <QObject>

#include <array>
#include <optional>

class QLabel;
class QPushButton;
class QWidget;

namespace qelvane {

class MemoBinding;

class FormBinding : public QObject, public FormObserver {
    Q_OBJECT
  public:
    struct Widgets {
        QWidget* window = nullptr;
        std::array<QWidget*, kEntryControlCount> entry{};  // by entry-panel index
        QPushButton* checkButton = nullptr;
        QPushButton* printPreviewButton = nullptr;
        QLabel* counter = nullptr;
    };

    // Shows the model's whole state in the widgets and starts observing the model.
    FormBinding(Form& form, const Widgets& widgets);
    ~FormBinding() override;
    FormBinding(const FormBinding&) = delete;
    FormBinding& operator=(const FormBinding&) = delete;

    void controlChanged(int index, Aspect aspect) override;
    void windowChanged(WindowAspect aspect) override;
    void textTrimmed(int index, std::size_t head, std::size_t tail) override;

  signals:
    // The person tried to bring a character into a field that code page 936 cannot hold; the field
    // kept the model's text.
    void characterRefused(int index, char32_t character);
    // What a control holds changed (its text, items, choice or checks), by the person or the program.
    void contentChanged();

  private:
    void connectControl(int index);
    void showText(int index);
    void showItems(int index);
    void showSelection(int index);
    void showChecks(int index);
    void showColour(int index);
    void showWindowAspect(WindowAspect aspect);

    void fieldEdited(int index, const QString& text);
    void refuse(int index, char32_t character);
    void focusChanged(QWidget* now);
    int indexOfWidget(const QWidget* widget) const;

    Form& form_;
    Widgets widgets_;
    // The binding itself is changing a widget: its signals are not the person's.
    bool applying_ = false;
    // The entry control whose own edit is being written into the model, -1 for none.
    int fromWidget_ = -1;
    MemoBinding* memo_ = nullptr;
};

}  // namespace qelvane
