#pragma once
// Everything that needs a person or the desktop. The routines of the program talk to the person only
// through this seam, so that tests can script it and the Qt layer stays thin.

#include "text/Text.h"

#include <filesystem>
#include <optional>

namespace qelvane {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

class Ui {
  public:
    virtual ~Ui() = default;

    // Plain box: OK only, centred on the screen, no icon, titled with the application title.
    virtual void message(const Text& text) = 0;
    // Boxes with the kind's icon and title; top-left corner at `at` when given, else centred.
    virtual void warning(const Text& text, std::optional<Point> at) = 0;
    virtual void error(const Text& text, std::optional<Point> at) = 0;
    // Yes and No, Yes the default; Esc or closing counts as No. True for Yes.
    virtual bool confirm(const Text& text, std::optional<Point> at) = 0;

    // The import dialog (filter "专家信息文件|*.si"); it offers the name chosen last again.
    virtual std::optional<std::filesystem::path> openFile() = 0;
    // The export dialog with a proposed file name.
    virtual std::optional<std::filesystem::path> saveFile(const std::filesystem::path& proposed) = 0;

    // Screen position of the bottom-left corner of an entry control (its client origin plus its height).
    virtual Point fieldMessagePoint(int index) = 0;
};

}  // namespace qelvane
