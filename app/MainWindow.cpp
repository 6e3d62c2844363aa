/*
 * Builds the fixed-size window from the layout and the two catalogues, then hands the finished
 * widgets to a FormBinding, which from then on keeps them in step with the form. The entry widgets
 * and command buttons are stored in catalogue order, and the later steps find them by that index,
 * so both panels must be built before the tab order and the binding. A click on a command runs one
 * of the on... methods, which pass the form on to its routine. A dropped file takes the same way
 * as one given to openDataFile.
 */
#include "app/MainWindow.h"

#include "app/Opening.h"
#include "app/Widgets.h"
#include "check/ContentCheck.h"
#include "datafile/FileCommands.h"
#include "form/Routines.h"
#include "report/qt/PrintPreview.h"
#include "text/qt/QtText.h"

#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaObject>
#include <QPushButton>

#include <algorithm>
#include <limits>

namespace qelvane {

namespace {

// Item height of the drop-down lists and the check list.
constexpr int kItemHeight = 15;

QRect qrect(const Rect& r) {
    return QRect(r.left, r.top, r.width, r.height);
}

// Catalogue positions count from inside the parent's border. With a client origin of (2, 2), a
// control at (10, 5) is placed at (12, 7), its size unchanged.
QRect inClient(const Panel& parent, const Rect& r) {
    return qrect(r).translated(parent.clientOrigin());
}

// Makes the bare widget, owned by the panel; name and place are set by buildEntryPanel. The class
// made for each kind must stay the one that FormBinding casts to.
QWidget* createControl(const ControlSpec& spec, Panel& panel) {
    switch (spec.kind) {
        case Kind::LabelFrame: {
            auto* frame = new Panel(true, &panel);
            for (const LabelSpec& labelSpec : spec.labels) {
                auto* label = new QLabel(fromSource(labelSpec.caption), frame);
                label->setObjectName(fromSource(labelSpec.name));
                if (labelSpec.rect.width == 0) {
                    // As wide as its text and, as with the classic face, about one character high; the
                    // text is centred in it, so the tall line box of the CJK faces does not push it down.
                    label->move(inClient(*frame, labelSpec.rect).topLeft());
                    // The panel's font must be set in pixels, since pixelSize() is -1 for a font
                    // given in points. A 12 pixel font gives a label 14 high.
                    label->resize(label->sizeHint().width(), panel.font().pixelSize() + 2);
                } else {
                    label->setGeometry(inClient(*frame, labelSpec.rect));
                }
            }
            return frame;
        }
        case Kind::TextField: {
            auto* edit = new QLineEdit(&panel);
            // A QLineEdit stops at 32767 characters unless told otherwise, and would cut a longer
            // text of the model when showing it.
            edit->setMaxLength(std::numeric_limits<int>::max());
            edit->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return edit;
        }
        case Kind::DropDown: {
            auto* combo = new QComboBox(&panel);
            combo->setEditable(false);
            // A view does not own its delegate, so the combo box is made its parent.
            combo->setItemDelegate(new FixedHeightItems(kItemHeight, combo));
            return combo;
        }
        case Kind::Memo:
            return new MemoEdit(&panel);
        case Kind::CheckList: {
            auto* list = new QListWidget(&panel);
            list->setItemDelegate(new FixedHeightItems(kItemHeight, list));
            return list;
        }
        case Kind::Button:
            return new PushButton(&panel);
    }
    // Reached by a kind without a case above. The caller uses the widget at once, so a new kind
    // needs its case here.
    return nullptr;
}

}  // namespace

MainWindow::MainWindow(Form& form, QWidget* parent) : MainWindow(form, nullptr, parent) {}

MainWindow::MainWindow(Form& form, Ui& ui, QWidget* parent) : MainWindow(form, &ui, parent) {}

// Both public constructors end here. Without a Ui from the caller the window uses its own; one
// that is passed in is kept as a pointer and must outlive the window.
MainWindow::MainWindow(Form& form, Ui* ui, QWidget* parent)
    : QWidget(parent),
      form_(form),
      qtUi_(*this, entry_),
      ui_(ui != nullptr ? ui : &qtUi_),
      printPreview_(std::make_unique<report::PrintPreview>()) {
    const WindowLayout& layout = windowLayout();
    setObjectName(QStringLiteral("Form1"));
    setFont(fontFor(layout.windowFont));
    QPalette face = palette();
    face.setColor(QPalette::Window, toQColor(colour::systemButtonFace));
    setPalette(face);
    // The window is as large as its contents and is not resized.
    setFixedSize(layout.client.width, layout.client.height);

    auto* main = new Panel(false, this);
    main->setObjectName(QStringLiteral("pnlMain"));
    main->setGeometry(qrect(layout.client));

    entryPanel_ = new Panel(true, main);
    entryPanel_->setObjectName(QStringLiteral("pnl111"));
    entryPanel_->setGeometry(qrect(layout.entryPanel));
    // Set before the panel is filled: labels without a width are measured with the font they
    // inherit from it.
    entryPanel_->setFont(fontFor(layout.entryFont));
    buildEntryPanel(*entryPanel_);

    auto* commands = new Panel(false, main);
    commands->setObjectName(QStringLiteral("commandPanel"));
    commands->setGeometry(qrect(layout.commandPanel));
    buildCommandPanel(*commands);

    auto* counterPanel = new Panel(false, main);
    counterPanel->setObjectName(QStringLiteral("Panel25"));
    counterPanel->setGeometry(qrect(layout.counterPanel));
    buildCounterPanel(*counterPanel);

    chainTabOrder();

    FormBinding::Widgets widgets;
    widgets.window = this;
    // Copies the array, so every entry must already be in place.
    widgets.entry = entry_;
    // commandButton gives null for a name that the catalogue lacks, and the binding uses the
    // pointer without a test: both names have to stay in the catalogue.
    widgets.checkButton = commandButton("btnCheck");
    widgets.printPreviewButton = commandButton("BtnPrintPriview");
    widgets.counter = counter_;
    binding_ = std::make_unique<FormBinding>(form_, widgets);

    // The window takes a file dragged anywhere over it: a text control would otherwise take the file's
    // address as text. A disabled control passes the drag on to the window, which accepts drops itself.
    setAcceptDrops(true);
    // findChildren lists the widgets below the window at all depths, but not the window itself. A
    // widget added later would need the filter installed too.
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
}

// The members go before the QWidget base deletes the child widgets, so the binding ends while its
// widgets still exist.
MainWindow::~MainWindow() = default;

QWidget* MainWindow::entryPanel() const {
    return entryPanel_;
}

// Relies on commands_ running parallel to the catalogue, so it may be called only once
// buildCommandPanel is done.
QPushButton* MainWindow::commandButton(std::string_view name) const {
    const auto catalogue = commandCatalogue();
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        if (catalogue[i].name == name) {
            return commands_[i];
        }
    }
    return nullptr;
}

void MainWindow::buildEntryPanel(Panel& panel) {
    const auto catalogue = entryCatalogue();
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        const ControlSpec& spec = catalogue[i];
        QWidget* widget = createControl(spec, panel);
        widget->setObjectName(fromSource(spec.name));
        widget->setGeometry(inClient(panel, spec.rect));
        // A button is read out by its caption and a frame by its labels; the others have no text
        // that names them.
        if (spec.kind != Kind::LabelFrame && spec.kind != Kind::Button) {
            widget->setAccessibleName(fromSource(accessibleNameOf(spec)));
        }
        // The catalogue position is also the control's index in the form, which FormBinding uses
        // for both.
        entry_[i] = widget;
    }
}

void MainWindow::buildCommandPanel(Panel& panel) {
    const WindowLayout& layout = windowLayout();
    using Handler = void (MainWindow::*)();
    // Ties commands to methods by name. A command that is missing here still gets its button, but
    // a click on it does nothing.
    static const std::pair<std::string_view, Handler> handlers[] = {
        {"btnCheck", &MainWindow::onCheck},   {"BtnPrintPriview", &MainWindow::onPrintPreview},
        {"btnImport", &MainWindow::onImport}, {"btnSave", &MainWindow::onExport},
        {"ButtonSave", &MainWindow::onSave},  {"ButtonNew", &MainWindow::onNew},
        {"btnAbout", &MainWindow::onAbout},
    };
    const QFont font = fontFor(layout.commandFont);
    for (const CommandSpec& spec : commandCatalogue()) {
        auto* button = new PushButton(fromSource(spec.caption), &panel);
        button->setObjectName(fromSource(spec.name));
        button->setFont(font);
        button->setGeometry(QRect(layout.commandLeft, spec.top, layout.commandWidth, layout.commandHeight)
                                .translated(panel.clientOrigin()));
        button->setEnabled(spec.enabledAtStart);
        const auto handler = std::find_if(std::begin(handlers), std::end(handlers),
                                          [&](const auto& entry) { return entry.first == spec.name; });
        if (handler != std::end(handlers)) {
            connect(button, &QPushButton::clicked, this,
                    [this, slot = handler->second] { runHandler([this, slot] { (this->*slot)(); }); });
        }
        commands_.push_back(button);
    }
}

void MainWindow::buildCounterPanel(Panel& panel) {
    const WindowLayout& layout = windowLayout();
    // Stays empty here; its text and colour come from the form through the binding.
    counter_ = new QLabel(&panel);
    counter_->setObjectName(QStringLiteral("Label28"));
    counter_->setFont(fontFor(layout.counterFont));
    counter_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    counter_->setGeometry(inClient(panel, layout.counterLabel));

    auto* captionPanel = new Panel(false, &panel);
    captionPanel->setObjectName(QStringLiteral("Panel26"));
    captionPanel->setGeometry(inClient(panel, layout.counterCaptionPanel));
    auto* caption = new QLabel(fromSource(layout.counterCaption), captionPanel);
    caption->setObjectName(QStringLiteral("Label29"));
    caption->setFont(fontFor(layout.counterCaptionFont));
    caption->setGeometry(inClient(*captionPanel, layout.counterCaptionLabel));
    // Read out as the count, described by the caption beside it.
    counter_->setAccessibleDescription(caption->text());
}

// Tab visits the entry controls by their tab order (label frames take no focus), then the commands
// by theirs; Qt passes over hidden and disabled controls by itself.
void MainWindow::chainTabOrder() {
    const auto catalogue = entryCatalogue();
    std::vector<std::pair<int, QWidget*>> entry;
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        if (catalogue[i].kind != Kind::LabelFrame) {
            entry.emplace_back(catalogue[i].tabOrder, entry_[i]);
        }
    }
    std::vector<std::pair<int, QWidget*>> commands;
    for (std::size_t i = 0; i < commands_.size(); ++i) {
        commands.emplace_back(commandCatalogue()[i].tabOrder, commands_[i]);
    }
    const auto byTab = [](const auto& a, const auto& b) { return a.first < b.first; };
    // Stable, so controls with equal tab orders keep their catalogue order: orders 2, 0, 2 put the
    // second control first, then the first and the third.
    std::stable_sort(entry.begin(), entry.end(), byTab);
    std::stable_sort(commands.begin(), commands.end(), byTab);
    entry.insert(entry.end(), commands.begin(), commands.end());
    // Qt links one pair at a time, so the chain must be laid from front to back: first A to B,
    // then B to C.
    for (std::size_t i = 1; i < entry.size(); ++i) {
        setTabOrder(entry[i - 1].second, entry[i].second);
    }
}

void MainWindow::openDataFile(const std::filesystem::path& path) {
    // Queued, so the import starts from the event loop: a drop is answered before any question the
    // import asks, and a call made before the loop runs waits for it. The path is captured by
    // value because the caller's may be gone by then. Qt drops the call if the window is destroyed
    // first.
    QMetaObject::invokeMethod(
        this, [this, path] { runHandler([this, &path] { importPath(form_, *ui_, path); }); },
        Qt::QueuedConnection);
}

// Sees the events of the window and its children before they do. Enter and move are judged like
// the drop itself, so that the mouse pointer shows beforehand whether the file will be taken.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) {
        return QWidget::eventFilter(watched, event);
    }
    auto* drop = static_cast<QDropEvent*>(event);
    const std::optional<std::filesystem::path> file = draggedLocalFile(*drop->mimeData());
    // The file is only read: never take a move, which would have the source delete it.
    const Qt::DropActions possible = drop->possibleActions();
    // A source that offers copy and move gets copy, one that offers only link gets link, and one
    // that offers only move is not accepted here.
    const Qt::DropAction action = (possible & Qt::CopyAction) != 0   ? Qt::CopyAction
                                  : (possible & Qt::LinkAction) != 0 ? Qt::LinkAction
                                                                     : Qt::IgnoreAction;
    if (!file || action == Qt::IgnoreAction) {
        // Other drags (text, several files, a web address) are for the control under the mouse.
        return false;
    }
    // The action is set before accept(), since the one proposed by the source may be a move.
    drop->setDropAction(action);
    drop->accept();
    if (type == QEvent::Drop) {
        openDataFile(*file);
    }
    // Keeps the event from the control under the mouse, which could otherwise insert the address
    // or refuse the drag.
    return true;
}

void MainWindow::onCheck() {
    btnCheckClick(form_, *ui_);
}

// Goes through the preview object that the window keeps, where the other commands go through ui_.
void MainWindow::onPrintPreview() {
    printPreview_->CreateFrRuntime(form_, this);
}

void MainWindow::onImport() {
    btnImportClick(form_, *ui_);
}

// Runs for the button named btnSave; ButtonSave leads to onSave instead. The two names are easily
// confused.
void MainWindow::onExport() {
    btnSaveClick(form_, *ui_);
}

void MainWindow::onSave() {
    ButtonSaveClick(form_, *ui_);
}

void MainWindow::onNew() {
    btnNewClick(form_, *ui_);
}

void MainWindow::onAbout() {
    btnAboutClick(form_, *ui_);
}

}  // namespace qelvane
