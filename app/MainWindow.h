#pragma once
// The one window of the program, built from the catalogue of the form: the entry panel pnl111 with its
// sixty controls, the command panel with the seven commands, and the counter panel.

#include "app/FormBinding.h"
#include "app/QtUi.h"
#include "form/Form.h"
#include "report/qt/PrintPreview.h"

#include <QWidget>

#include <array>
#include <memory>
#include <string_view>
#include <vector>

class QLabel;
class QPushButton;

namespace qelvane {

class Panel;

class MainWindow : public QWidget {
    Q_OBJECT
  public:
    explicit MainWindow(Form& form, QWidget* parent = nullptr);
    ~MainWindow() override;

    Form& form() { return form_; }
    Ui& ui() { return ui_; }
    FormBinding& binding() { return *binding_; }
    // The widget of an entry control by entry-panel index.
    QWidget* entryControl(int index) const { return entry_.at(static_cast<std::size_t>(index)); }
    QWidget* entryPanel() const;
    // A command button by its name (btnCheck, BtnPrintPriview, ...); nullptr for an unknown name.
    QPushButton* commandButton(std::string_view name) const;
    QLabel* counterLabel() const { return counter_; }

  private slots:
    void onCheck();
    void onPrintPreview();
    void onImport();
    void onExport();
    void onSave();
    void onNew();
    void onAbout();

  private:
    void buildEntryPanel(Panel& panel);
    void buildCommandPanel(Panel& panel);
    void buildCounterPanel(Panel& panel);
    void chainTabOrder();

    Form& form_;
    std::array<QWidget*, kEntryControlCount> entry_{};
    std::vector<QPushButton*> commands_;  // in the order of the command catalogue
    QLabel* counter_ = nullptr;
    Panel* entryPanel_ = nullptr;
    QtUi ui_;
    report::PrintPreview printPreview_;
    std::unique_ptr<FormBinding> binding_;
};

}  // namespace qelvane
