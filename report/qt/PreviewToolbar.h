#pragma once
// The preview's toolbar: the zoom menu with the scale shown beside it, then open, save, print, find,
// help and close, each only when the report's settings offer it.

#include "report/Report.h"

#include <QStyle>
#include <QToolBar>

#include <functional>
#include <map>
#include <utility>
#include <vector>

class QLabel;

namespace qelvane::report {

// What the toolbar's buttons do.
struct PreviewCommands {
    std::function<void(Zoom)> zoom;
    std::function<void()> open, save, print, find, findNext, help, close;
};

class PreviewToolbar : public QToolBar {
  public:
    // `buttons` is a set of previewButton values; the F3 shortcut goes to `window` with find.
    PreviewToolbar(unsigned buttons, const PreviewCommands& commands, QWidget& window);

    // The action for a previewButton value; nullptr when the toolbar does not offer it.
    QAction* action(unsigned button) const;
    // Checks the zoom chosen in the menu and shows the scale.
    void showZoom(Zoom zoom, double scale);

  private:
    void addZoomMenu(const std::function<void(Zoom)>& choose);
    QAction* add(unsigned buttons, unsigned button, const QString& text, QStyle::StandardPixmap icon,
                 const std::function<void()>& command);

    std::map<unsigned, QAction*> actions_;
    std::vector<std::pair<Zoom, QAction*>> zoomActions_;
    QLabel* zoomLabel_ = nullptr;
};

}  // namespace qelvane::report
