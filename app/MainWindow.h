#pragma once
// The one window of the program, built from the catalogue of the form: the entry panel pnl111 with its
// sixty controls, the command panel with the seven commands, and the counter panel.

#include "app/FormBinding.h"
#include "app/QtUi.h"
#include "form/Form.h"

#include <QWidget>

#include <array>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

class QLabel;
class QPushButton;

namespace qelvane {

namespace report {
class PrintPreview;
}
class Panel;

class MainWindow : public QWidget {
    Q_OBJECT
  public:
    explicit MainWindow(Form& form, QWidget* parent = nullptr);
    // The same window with its boxes and dialogs shown through `ui` instead of Qt's own.
    MainWindow(Form& form, Ui& ui, QWidget* parent = nullptr);
    ~MainWindow() override;

    Form& form() { return form_; }
    Ui& ui() { return *ui_; }
    FormBinding& binding() { return *binding_; }
    // The widget of an entry control by entry-panel index.
    QWidget* entryControl(int index) const { return entry_.at(static_cast<std::size_t>(index)); }
    QWidget* entryPanel() const;
    // A command button by its name (btnCheck, BtnPrintPriview, ...); nullptr for an unknown name.
    QPushButton* commandButton(std::string_view name) const;
    QLabel* counterLabel() const { return counter_; }

    // Reads a data file as import does once its dialog has given the path. It runs after the events
    // waiting now, so that its boxes appear over a window that has just been shown and a drop has
    // ended before one opens.
    void openDataFile(const std::filesystem::path& path);

  protected:
    // A drag of exactly one local file over any part of the window, text fields included, is taken
    // by the window and the file opened on the drop.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private slots:
    void onCheck();
    void onPrintPreview();
    void onImport();
    void onExport();
    void onSave();
    void onNew();
    void onAbout();

  private:
    MainWindow(Form& form, Ui* ui, QWidget* parent);
    void buildEntryPanel(Panel& panel);
    void buildCommandPanel(Panel& panel);
    void buildCounterPanel(Panel& panel);
    void chainTabOrder();

    Form& form_;
    std::array<QWidget*, kEntryControlCount> entry_{};
    std::vector<QPushButton*> commands_;  // in the order of the command catalogue
    QLabel* counter_ = nullptr;
    Panel* entryPanel_ = nullptr;
    QtUi qtUi_;
    Ui* ui_;
    std::unique_ptr<report::PrintPreview> printPreview_;
    std::unique_ptr<FormBinding> binding_;
};

}  // namespace qelvane
