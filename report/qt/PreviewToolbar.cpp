/*
 * Builds the preview's toolbar from a bit mask of wanted buttons and connects them to the caller's
 * commands. The order on the bar is that of the calls in the constructor, not of the bits. Created
 * actions are kept by their bit, so action can find them later and gives null for a button left
 * out. The zoom menu only reports a choice; showZoom has to be called with the zoom in effect to
 * update ticks and label.
 */
#include "report/qt/PreviewToolbar.h"

#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QPrinterInfo>
#include <QToolButton>

#include <cmath>

namespace qelvane::report {

PreviewToolbar::PreviewToolbar(unsigned buttons, const PreviewCommands& commands, QWidget& window)
    : QToolBar(&window) {
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    if (buttons & previewButton::zoom) {
        addZoomMenu(commands.zoom);
    }
    add(buttons, previewButton::open, QStringLiteral("打开"), QStyle::SP_DialogOpenButton, commands.open);
    add(buttons, previewButton::save, QStringLiteral("保存"), QStyle::SP_DialogSaveButton, commands.save);
    if (QAction* a =
            add(buttons, previewButton::print, QStringLiteral("打印"), QStyle::SP_FileIcon, commands.print)) {
        a->setShortcut(QKeySequence::Print);
        if (QPrinterInfo::availablePrinterNames().isEmpty()) {
            // Disabling the action turns off its shortcut as well.
            a->setEnabled(false);
            a->setToolTip(QStringLiteral("系统中没有打印机"));
        }
    }
    if (QAction* a = add(buttons, previewButton::find, QStringLiteral("查找"),
                         QStyle::SP_FileDialogContentsView, commands.find)) {
        a->setShortcut(QKeySequence::Find);
        // This action has no button, so it is added to the window for F3 to work there; it exists
        // only together with the find button.
        auto* next = new QAction(&window);
        next->setShortcut(QKeySequence(Qt::Key_F3));
        connect(next, &QAction::triggered, &window, commands.findNext);
        window.addAction(next);
    }
    add(buttons, previewButton::help, QStringLiteral("帮助"), QStyle::SP_DialogHelpButton, commands.help);
    add(buttons, previewButton::close, QStringLiteral("关闭"), QStyle::SP_DialogCloseButton, commands.close);
}

QAction* PreviewToolbar::action(unsigned button) const {
    const auto found = actions_.find(button);
    return found == actions_.end() ? nullptr : found->second;
}

// Ticks the entry equal to the zoom, or none if the menu lacks it. The label shows the real scale
// rounded, so 0.666 reads 67%.
void PreviewToolbar::showZoom(Zoom zoom, double scale) {
    for (const auto& [z, a] : zoomActions_) {
        a->setChecked(z == zoom);
    }
    if (zoomLabel_) {
        zoomLabel_->setText(QStringLiteral(" %1% ").arg(std::lround(scale * 100)));
    }
}

void PreviewToolbar::addZoomMenu(const std::function<void(Zoom)>& choose) {
    auto* menu = new QMenu(this);
    auto* group = new QActionGroup(menu);
    // Allows at most one tick and also none, which a zoom outside the menu needs. Choosing the
    // ticked entry again unticks it until showZoom runs.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    auto addZoom = [&](const QString& text, Zoom z) {
        QAction* a = menu->addAction(text);
        a->setCheckable(true);
        group->addAction(a);
        // Both are captured by value, because the connection outlives this call and its
        // parameters.
        connect(a, &QAction::triggered, this, [choose, z] { choose(z); });
        zoomActions_.emplace_back(z, a);
    };
    for (int percent : {200, 150, 100, 75, 50, 25, 10}) {
        addZoom(QStringLiteral("%1%").arg(percent), Zoom{Zoom::Mode::Percent, percent});
    }
    menu->addSeparator();
    addZoom(QStringLiteral("页宽"), Zoom{Zoom::Mode::PageWidth, 100});
    addZoom(QStringLiteral("整页"), Zoom{Zoom::Mode::WholePage, 100});
    addZoom(QStringLiteral("双页"), Zoom{Zoom::Mode::TwoPages, 100});
    auto* button = new QToolButton(this);
    button->setText(QStringLiteral("缩放"));
    button->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setMenu(menu);
    // Keeps the action that addWidget returns, since the bar shows or hides a widget through its
    // action.
    actions_[previewButton::zoom] = addWidget(button);
    zoomLabel_ = new QLabel(this);
    zoomLabel_->setMinimumWidth(48);
    addWidget(zoomLabel_);
    addSeparator();
}

// Gives null when the bit is not set, so callers test the result before adding a shortcut. The
// command must be callable for a wanted button: triggering an empty function throws.
QAction* PreviewToolbar::add(unsigned buttons, unsigned button, const QString& text,
                             QStyle::StandardPixmap icon, const std::function<void()>& command) {
    if ((buttons & button) == 0) {
        return nullptr;
    }
    QAction* a = addAction(style()->standardIcon(icon), text);
    connect(a, &QAction::triggered, this, command);
    actions_[button] = a;
    return a;
}

}  // namespace qelvane::report
