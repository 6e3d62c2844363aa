#pragma once
// The boxes and file dialogs of the program, as Qt shows them.

#include "form/Catalogue.h"
#include "form/Ui.h"

#include <QString>

#include <array>
#include <functional>

class QWidget;

namespace qelvane {

class QtUi : public Ui {
  public:
    // `window` owns the boxes; `entry` holds the entry-panel widgets by index (filled in later is fine).
    QtUi(QWidget& window, const std::array<QWidget*, kEntryControlCount>& entry);

    void message(const Text& text) override;
    void warning(const Text& text, std::optional<Point> at) override;
    void error(const Text& text, std::optional<Point> at) override;
    bool confirm(const Text& text, std::optional<Point> at) override;
    std::optional<std::filesystem::path> openFile() override;
    std::optional<std::filesystem::path> saveFile(const std::filesystem::path& proposed) override;
    Point fieldMessagePoint(int index) override;

  private:
    QWidget& window_;
    const std::array<QWidget*, kEntryControlCount>& entry_;
    QString lastOpened_;  // the import dialog offers the name chosen last again
};

// Runs a handler of the program. An error it does not catch itself is shown in an error box titled
// with the application title, and the program goes on.
void runHandler(const std::function<void()>& handler);

// The filter of both file dialogs.
QString dataFileFilter();

}  // namespace qelvane
