/*
 * Shows a prepared report in a modal dialog, paints the pages in view and runs the zoom, file,
 * print and find commands on it. A new report goes through reportChanged, which rebuilds the
 * layouts, drops the old hits and ends in updateScale; a new zoom or a resized viewport enters at
 * updateScale, which rebuilds the page grid. The page view keeps no copy of this state but reads
 * it from the window as it paints, so layouts_ must match report_.pages index by index. Failures
 * come back as a Result, and the menu commands turn them into boxes through ui_.
 */
#include "report/qt/PreviewWindow.h"

#include "files/Failure.h"
#include "report/PreparedFile.h"
#include "report/PrintChoice.h"
#include "report/qt/PreviewToolbar.h"
#include "report/qt/Printing.h"
#include "report/qt/QtPreviewUi.h"
#include "text/qt/QtText.h"

#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>

namespace qelvane::report {

namespace {

// Names shortcuts and mark colours that are set elsewhere, so it has to change along with them.
const QString kHelp = QStringLiteral(
    "缩放：在“缩放”菜单中选择显示比例，或按页宽、整页、双页显示。\n"
    "打开：打开以前保存的报表文件。\n"
    "保存：把报表保存为报表文件，或保存为 PDF 文件。\n"
    "打印：选择打印机、打印范围和份数后打印。\n"
    "查找：查找报表中的文字，找到的文字以黄色标出，当前一处以橙色标出；按 F3 查找下一处。\n"
    "关闭：关闭预览窗口（Esc）。");

// 900 × 1000, or less on a small screen.
QSize openingSize(const QWidget* parent) {
    const QSize size(900, 1000);
    // Without a parent the primary screen decides; with no screen at all the full size is kept.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        // Each side is limited on its own: 1280 × 720 available gives a limit of 1152 × 648, so
        // the window opens at 900 × 648.
        return size.boundedTo(screen->availableGeometry().size() * 0.9);
    }
    return size;
}

// Marks the boxes whose text printing cuts off, on screen only: paper and PDF never show it.
void paintCutMarks(QPainter& painter, const PreparedPage& page, const PageLayout& layout) {
    QPen pen(QColor(220, 0, 0), 2);
    // The painter is scaled to the zoom here; a cosmetic pen stays 2 pixels wide at any scale.
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(QColor(255, 0, 0, 40));
    // Box i of the layout belongs to object i of the page; the loop ends with the shorter of the
    // two lists.
    for (std::size_t i = 0; i < page.objects.size() && i < layout.boxes.size(); ++i) {
        if (layout.boxes[i].cut) {
            const Rect& b = page.objects[i].bounds;
            painter.drawRect(QRectF(b.left, b.top, b.width, b.height).adjusted(-2, -2, 2, 2));
        }
    }
}

}  // namespace

// Paints the pages that meet the exposed area, and no others.
class PageView : public QWidget {
  public:
    // The scroll area becomes the parent in setWidget and then owns the view. Qt does not clear
    // the background of an opaque widget, so paintEvent has to fill the whole exposed area itself.
    explicit PageView(PreviewWindow& window) : QWidget(nullptr), window_(window) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.fillRect(event->rect(), QColor(128, 128, 128));
        const QRectF exposed(event->rect());
        // A half-open range of candidates. The test in the loop drops those that miss the exposed
        // area, counting the shadow as part of the page so that a strip of shadow alone is still
        // painted.
        const auto [first, last] = window_.grid_.pagesIn(exposed);
        for (int p = first; p < last; ++p) {
            const QRectF paper = window_.grid_.pageRect(p, width());
            if (!paper.adjusted(0, 0, PageGrid::kShadow, PageGrid::kShadow).intersects(exposed)) {
                continue;
            }
            painter.fillRect(paper.translated(PageGrid::kShadow, PageGrid::kShadow), QColor(64, 64, 64));
            painter.fillRect(paper, Qt::white);
            painter.save();
            // Moving comes before scaling, since the page's corner is in pixels and its contents
            // are in report units. At scale 0.5, the point (100, 200) of a page at (30, 40) lands
            // on pixel (80, 140).
            painter.translate(paper.topLeft());
            painter.scale(window_.scale(), window_.scale());
            const auto page = static_cast<std::size_t>(p);
            paintPage(painter, window_.report_.pages[page], window_.layouts_[page], window_.fonts_,
                      window_.finder_.highlightsOn(p));
            // Painted after the page so that the marks lie over its text.
            paintCutMarks(painter, window_.report_.pages[page], window_.layouts_[page]);
            painter.restore();
        }
    }

  private:
    PreviewWindow& window_;
};

// ui_ is bound to *ownUi_ when no ui is passed, so ownUi_ must stay declared before ui_ in the
// class: members are initialised in that order.
PreviewWindow::PreviewWindow(PreparedReport report, const ReportSettings& settings, Zoom zoom,
                             QWidget* parent, PreviewUi* ui)
    : QDialog(parent),
      report_(std::move(report)),
      settings_(settings),
      zoom_(zoom),
      ownUi_(ui ? nullptr : std::make_unique<QtPreviewUi>(*this)),
      ui_(ui ? *ui : *ownUi_) {
    setWindowTitle(QStringLiteral("预览 - ") + toQString(settings_.title));
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // The commands only capture the window, so they can be made before the view and the scroll
    // area exist.
    toolbar_ = new PreviewToolbar(settings_.previewButtons, commands(), *this);
    view_ = new PageView(*this);
    scroll_ = new QScrollArea(this);
    scroll_->setWidget(view_);
    // The view fills the viewport but never gets smaller than the minimum size updateScale gives
    // it; beyond that the scroll bars appear.
    scroll_->setWidgetResizable(true);
    scroll_->setBackgroundRole(QPalette::Dark);
    // The viewport also changes size without the dialog doing so, as when a scroll bar or the
    // status line appears, so its own events are watched.
    scroll_->viewport()->installEventFilter(this);

    status_ = new QStatusBar(this);
    status_->setSizeGripEnabled(false);
    statusText_ = new QLabel(status_);
    status_->addWidget(statusText_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar_);
    layout->addWidget(scroll_);
    layout->addWidget(status_);

    resize(openingSize(parent));
    // Comes last, because it uses the toolbar, the scroll area, the view and the status line.
    reportChanged();
}

// Defined here, where PreviewUi is a complete type; the header only declares it, which is not
// enough to delete ownUi_.
PreviewWindow::~PreviewWindow() = default;

PreviewCommands PreviewWindow::commands() {
    // The order is that of the members of PreviewCommands. Seven of them share one type, so two
    // swapped entries would still compile and exchange their buttons.
    return PreviewCommands{
        [this](Zoom z) { setZoom(z); }, [this] { chooseOpen(); },
        [this] { chooseSave(); },       [this] { print(); },
        [this] { askFind(); },          [this] { findNext(); },
        [this] { showHelp(); },         [this] { reject(); },
    };
}

QAction* PreviewWindow::action(unsigned button) const {
    return toolbar_->action(button);
}

QWidget* PreviewWindow::pageView() const {
    return view_;
}

// Must run after every change of report_. The hits are cleared because they hold page numbers and
// places of the report before; the zoom is kept.
void PreviewWindow::reportChanged() {
    layouts_.clear();
    layouts_.reserve(report_.pages.size());
    for (const PreparedPage& page : report_.pages) {
        layouts_.push_back(layoutPage(page, fonts_));
    }
    finder_.clear();
    showCutBoxes();
    updateScale();
}

void PreviewWindow::showCutBoxes() {
    cutBoxes_ = 0;
    for (const PageLayout& page : layouts_) {
        cutBoxes_ += static_cast<int>(std::count_if(page.boxes.begin(), page.boxes.end(),
                                                    [](const BoxLayout& box) { return box.cut; }));
    }
    statusText_->setText(QStringLiteral("有 %1 个栏目内容超出方框，打印时将被截去").arg(cutBoxes_));
    // Showing or hiding the line changes the height left for the pages; a fitted zoom then follows
    // through the event filter.
    status_->setVisible(cutBoxes_ > 0);
}

void PreviewWindow::setZoom(Zoom zoom) {
    zoom_ = zoom;
    updateScale();
}

// The grid comes first, since the view's minimum size and the scale shown are both taken from it.
// The explicit repaint is needed when the new grid leaves the view's size as it was.
void PreviewWindow::updateScale() {
    grid_ = PageGrid(report_.pages, zoom_, scroll_->viewport()->size());
    view_->setMinimumSize(grid_.contentSize());
    view_->update();
    toolbar_->showZoom(zoom_, grid_.scale());
}

QRectF PreviewWindow::pageRect(int page) const {
    // Uses the width of the view, as paintEvent does, so that scrolling to a hit and painting it
    // agree on where the page lies.
    return grid_.pageRect(page, view_->width());
}

int PreviewWindow::currentPage() const {
    // Scrolled down to 1200 in a viewport 800 high, the middle is at 1600 in the view.
    return grid_.pageAt(scroll_->verticalScrollBar()->value() + scroll_->viewport()->height() / 2.0);
}

bool PreviewWindow::eventFilter(QObject* watched, QEvent* event) {
    // A percentage does not depend on the viewport, so only the fitted modes are worked out again.
    // The event is passed on in either case.
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize &&
        zoom_.mode != Zoom::Mode::Percent) {
        updateScale();
    }
    return QDialog::eventFilter(watched, event);
}

// Replaces the report only after the file has been both read and parsed, so a failure leaves the
// shown report, its layouts and its hits as they were.
Result<> PreviewWindow::openFrom(const QString& name, FileSystem& files) {
    const std::filesystem::path path = toPath(name);
    const Result<std::string> bytes = files.read(path, kLargestPreparedFile);
    if (!bytes) {
        return bytes.error();
    }
    Result<PreparedReport> read = readPreparedReport(bytes.value());
    if (!read) {
        // A parse error says nothing of the file, so the path is added here; a read error is
        // returned as it came.
        return files::failure(files::kCannotOpen, path, read.error().message());
    }
    report_ = std::move(read).value();
    reportChanged();
    return {};
}

Result<> PreviewWindow::saveTo(const QString& name, FileSystem& files) const {
    const std::filesystem::path path = toPath(name);
    // The name alone decides the format, in any case of letters: “a.PDF” is written as PDF.
    if (name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        return savePdf(report_, path, files);
    }
    return files.replace(path, writePreparedReport(report_));
}

void PreviewWindow::chooseOpen() {
    const std::optional<QString> path = ui_.openFile();
    if (!path) {
        return;
    }
    if (const Result<> opened = openFrom(*path); !opened) {
        ui_.error(toQString(opened.error().message()));
    }
}

void PreviewWindow::chooseSave() {
    const std::optional<SaveChoice> choice = ui_.saveFile();
    if (!choice) {
        return;
    }
    QString path = choice->path;
    // A suffix the person typed is kept whatever the filter. “monthly” with the PDF filter becomes
    // “monthly.pdf”, from which saveTo then picks the format.
    if (QFileInfo(path).suffix().isEmpty()) {
        path += choice->pdf ? QStringLiteral(".pdf") : QStringLiteral(".qvr");
    }
    if (const Result<> saved = saveTo(path); !saved) {
        ui_.error(toQString(saved.error().message()));
    }
}

void PreviewWindow::print() {
    const int pageCount = static_cast<int>(report_.pages.size());
    if (pageCount == 0) {
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    // Set before the dialog, so they are its starting values and also what is used when the
    // settings skip the dialog.
    printer.setCopyCount(1);
    printer.setCollateCopies(true);
    if (settings_.showPrintDialog && !ui_.askPrint(printer, pageCount)) {
        return;
    }
    // Starts from the whole report; the range chosen in the printer narrows it below. Pages
    // “1-3,5” become the spans 1 to 3 and 5 to 5.
    PrintChoice choice{pageCount,
                       PrintRange::All,
                       currentPage(),
                       {},
                       printer.copyCount(),
                       printer.collateCopies(),
                       printer.supportsMultipleCopies()};
    if (printer.printRange() == QPrinter::CurrentPage) {
        choice.range = PrintRange::CurrentPage;
    } else if (printer.printRange() == QPrinter::PageRange) {
        choice.range = PrintRange::Pages;
        for (const QPageRanges::Range& r : printer.pageRanges().toRangeList()) {
            choice.spans.push_back(PageSpan{r.from, r.to});
        }
    }
    if (const Result<> printed = printPages(printer, report_, pagesToPrint(choice)); !printed) {
        ui_.error(toQString(printed.error().message()));
    }
}

void PreviewWindow::askFind() {
    const std::optional<FindRequest> request =
        ui_.askFind(FindRequest{finder_.lastText(), finder_.lastSensitivity()});
    // The search runs only when the dialog was not cancelled, so cancelling keeps the present hits
    // and shows no box.
    if (request && find(request->text, request->sensitivity) == 0) {
        ui_.information(QStringLiteral("查找"), QStringLiteral("未找到“%1”。").arg(request->text));
    }
}

int PreviewWindow::find(const QString& text, Qt::CaseSensitivity sensitivity) {
    const int count = finder_.find(report_, layouts_, fonts_, text, sensitivity);
    // Called even when nothing was found, since it also repaints the view and so takes the old
    // highlights away.
    scrollToCurrentHit();
    return count;
}

void PreviewWindow::findNext() {
    // With no hits but a text remembered, the search is run afresh. That already makes the first
    // hit current, so next() must not follow or it would be passed over.
    if (finder_.hits().empty()) {
        if (!finder_.lastText().isEmpty()) {
            find(finder_.lastText(), finder_.lastSensitivity());
        }
        return;
    }
    finder_.next();
    scrollToCurrentHit();
}

void PreviewWindow::scrollToCurrentHit() {
    // A negative index means there is no current hit; the view is then only repainted.
    if (finder_.current() >= 0) {
        const FindHit& hit = finder_.hits()[static_cast<std::size_t>(finder_.current())];
        // The hit is in report units and the page's corner in pixels. Centre (100, 200) at scale
        // 1.5 on a page at (20, 30) gives (170, 330), kept at least 60 pixels from the edges where
        // scrolling allows.
        const QPointF centre = pageRect(hit.page).topLeft() + hit.rect.center() * scale();
        scroll_->ensureVisible(static_cast<int>(centre.x()), static_cast<int>(centre.y()), 60, 60);
    }
    view_->update();
}

void PreviewWindow::showHelp() {
    ui_.information(QStringLiteral("帮助"), kHelp);
}

}  // namespace qelvane::report
