#include "report/qt/PreviewWindow.h"

#include "files/Failure.h"
#include "report/PreparedFile.h"
#include "text/qt/QtText.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qelvane::report {

namespace {

constexpr int kGap = 10;  // pixels around and between pages

const QString kHelp = QStringLiteral(
    "缩放：在“缩放”菜单中选择显示比例，或按页宽、整页、双页显示。\n"
    "打开：打开以前保存的报表文件。\n"
    "保存：把报表保存为报表文件，或保存为 PDF 文件。\n"
    "打印：选择打印机、打印范围和份数后打印。\n"
    "查找：查找报表中的文字，找到的文字以黄色标出，当前一处以橙色标出；按 F3 查找下一处。\n"
    "关闭：关闭预览窗口（Esc）。");

}  // namespace

class PageView : public QWidget {
  public:
    explicit PageView(PreviewWindow& window) : QWidget(nullptr), window_(window) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(128, 128, 128));
        const PreparedReport& report = window_.report_;
        for (int p = 0; p < static_cast<int>(report.pages.size()); ++p) {
            const QRectF paper = window_.pageRect(p);
            if (!paper.adjusted(0, 0, 3, 3).intersects(QRectF(event->rect()))) {
                continue;
            }
            painter.fillRect(paper.translated(3, 3), QColor(64, 64, 64));
            painter.fillRect(paper, Qt::white);
            painter.save();
            painter.translate(paper.topLeft());
            painter.scale(window_.scale_, window_.scale_);
            const std::vector<Highlight> highlights = window_.highlightsOn(p);
            paintPage(painter, report.pages[static_cast<std::size_t>(p)],
                      window_.layouts_[static_cast<std::size_t>(p)], window_.fonts_, highlights);
            painter.restore();
        }
    }

  private:
    PreviewWindow& window_;
};

PreviewWindow::PreviewWindow(PreparedReport report, const ReportSettings& settings, Zoom zoom,
                             QWidget* parent)
    : QDialog(parent), report_(std::move(report)), settings_(settings), zoom_(zoom) {
    setWindowTitle(QStringLiteral("预览 - ") + toQString(settings_.title));
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    auto* toolbar = new QToolBar(this);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto add = [&](unsigned button, const QString& text, QStyle::StandardPixmap icon, auto slot) {
        if ((settings_.previewButtons & button) == 0) {
            return static_cast<QAction*>(nullptr);
        }
        QAction* a = toolbar->addAction(style()->standardIcon(icon), text);
        connect(a, &QAction::triggered, this, slot);
        actions_[button] = a;
        return a;
    };

    if (settings_.previewButtons & previewButton::zoom) {
        auto* menu = new QMenu(this);
        auto* group = new QActionGroup(menu);
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        auto addZoom = [&](const QString& text, Zoom z) {
            QAction* a = menu->addAction(text);
            a->setCheckable(true);
            group->addAction(a);
            connect(a, &QAction::triggered, this, [this, z] { setZoom(z); });
            zoomActions_.emplace_back(z, a);
        };
        for (int percent : {200, 150, 100, 75, 50, 25, 10}) {
            addZoom(QStringLiteral("%1%").arg(percent), Zoom{Zoom::Mode::Percent, percent});
        }
        menu->addSeparator();
        addZoom(QStringLiteral("页宽"), Zoom{Zoom::Mode::PageWidth, 100});
        addZoom(QStringLiteral("整页"), Zoom{Zoom::Mode::WholePage, 100});
        addZoom(QStringLiteral("双页"), Zoom{Zoom::Mode::TwoPages, 100});
        auto* button = new QToolButton(toolbar);
        button->setText(QStringLiteral("缩放"));
        button->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setMenu(menu);
        actions_[previewButton::zoom] = toolbar->addWidget(button);
        zoomLabel_ = new QLabel(toolbar);
        zoomLabel_->setMinimumWidth(48);
        toolbar->addWidget(zoomLabel_);
        toolbar->addSeparator();
    }
    add(previewButton::open, QStringLiteral("打开"), QStyle::SP_DialogOpenButton, &PreviewWindow::chooseOpen);
    add(previewButton::save, QStringLiteral("保存"), QStyle::SP_DialogSaveButton, &PreviewWindow::chooseSave);
    if (QAction* a =
            add(previewButton::print, QStringLiteral("打印"), QStyle::SP_FileIcon, &PreviewWindow::print)) {
        a->setShortcut(QKeySequence::Print);
        if (QPrinterInfo::availablePrinterNames().isEmpty()) {
            a->setEnabled(false);
            a->setToolTip(QStringLiteral("系统中没有打印机"));
        }
    }
    if (QAction* a = add(previewButton::find, QStringLiteral("查找"), QStyle::SP_FileDialogContentsView,
                         &PreviewWindow::askFind)) {
        a->setShortcut(QKeySequence::Find);
        auto* next = new QAction(this);
        next->setShortcut(QKeySequence(Qt::Key_F3));
        connect(next, &QAction::triggered, this, &PreviewWindow::findNext);
        addAction(next);
    }
    add(previewButton::help, QStringLiteral("帮助"), QStyle::SP_DialogHelpButton, &PreviewWindow::showHelp);
    add(previewButton::close, QStringLiteral("关闭"), QStyle::SP_DialogCloseButton, &QDialog::reject);

    view_ = new PageView(*this);
    scroll_ = new QScrollArea(this);
    scroll_->setWidget(view_);
    scroll_->setWidgetResizable(true);
    scroll_->setBackgroundRole(QPalette::Dark);
    scroll_->viewport()->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    layout->addWidget(scroll_);

    QSize size(900, 1000);
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        size = size.boundedTo(screen->availableGeometry().size() * 0.9);
    }
    resize(size);
    reportChanged();
}

PreviewWindow::~PreviewWindow() = default;

QString PreviewWindow::reportFilter() {
    return QStringLiteral("报表文件 (*.qvr)");
}

QString PreviewWindow::pdfFilter() {
    return QStringLiteral("PDF 文件 (*.pdf)");
}

QAction* PreviewWindow::action(unsigned button) const {
    const auto found = actions_.find(button);
    return found == actions_.end() ? nullptr : found->second;
}

QWidget* PreviewWindow::pageView() const {
    return view_;
}

void PreviewWindow::reportChanged() {
    layouts_.clear();
    for (const PreparedPage& page : report_.pages) {
        layouts_.push_back(layoutPage(page, fonts_));
    }
    hits_.clear();
    currentHit_ = -1;
    updateScale();
}

void PreviewWindow::setZoom(Zoom zoom) {
    zoom_ = zoom;
    updateScale();
}

void PreviewWindow::updateScale() {
    int widest = 1;
    int tallest = 1;
    for (const PreparedPage& page : report_.pages) {
        widest = std::max(widest, page.widthUnits());
        tallest = std::max(tallest, page.heightUnits());
    }
    const QSize viewport = scroll_->viewport()->size();
    const double width = viewport.width();
    const double height = viewport.height();
    switch (zoom_.mode) {
        case Zoom::Mode::Percent:
            scale_ = zoom_.percent / 100.0;
            break;
        case Zoom::Mode::PageWidth:
            scale_ = (width - 2 * kGap) / widest;
            break;
        case Zoom::Mode::WholePage:
            scale_ = std::min((width - 2 * kGap) / widest, (height - 2 * kGap) / tallest);
            break;
        case Zoom::Mode::TwoPages:
            scale_ = std::min((width - 3 * kGap) / (2.0 * widest), (height - 2 * kGap) / tallest);
            break;
    }
    scale_ = std::max(scale_, 0.05);

    const int perRow = zoom_.mode == Zoom::Mode::TwoPages ? 2 : 1;
    const int rows = (static_cast<int>(report_.pages.size()) + perRow - 1) / perRow;
    const int contentWidth = perRow * static_cast<int>(std::ceil(widest * scale_)) + (perRow + 1) * kGap;
    const int contentHeight =
        std::max(rows, 1) * (static_cast<int>(std::ceil(tallest * scale_)) + kGap) + kGap;
    view_->setMinimumSize(contentWidth, contentHeight);
    view_->update();

    for (const auto& [z, a] : zoomActions_) {
        a->setChecked(z == zoom_);
    }
    if (zoomLabel_) {
        zoomLabel_->setText(QStringLiteral(" %1% ").arg(std::lround(scale_ * 100)));
    }
}

QRectF PreviewWindow::pageRect(int page) const {
    const int perRow = zoom_.mode == Zoom::Mode::TwoPages ? 2 : 1;
    int widest = 1;
    int tallest = 1;
    for (const PreparedPage& p : report_.pages) {
        widest = std::max(widest, p.widthUnits());
        tallest = std::max(tallest, p.heightUnits());
    }
    const double cellWidth = std::ceil(widest * scale_);
    const double cellHeight = std::ceil(tallest * scale_);
    const double rowWidth = perRow * cellWidth + (perRow - 1) * kGap;
    const double left = std::max<double>(kGap, std::floor((view_->width() - rowWidth) / 2));
    const int column = page % perRow;
    const int row = page / perRow;
    const PreparedPage& p = report_.pages.at(static_cast<std::size_t>(page));
    return QRectF(left + column * (cellWidth + kGap), kGap + row * (cellHeight + kGap),
                  std::round(p.widthUnits() * scale_), std::round(p.heightUnits() * scale_));
}

int PreviewWindow::currentPage() const {
    const double middle = scroll_->verticalScrollBar()->value() + scroll_->viewport()->height() / 2.0;
    int current = 0;
    for (int p = 0; p < static_cast<int>(report_.pages.size()); ++p) {
        if (pageRect(p).top() <= middle) {
            current = p;
        }
    }
    return current;
}

bool PreviewWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize &&
        zoom_.mode != Zoom::Mode::Percent) {
        updateScale();
    }
    return QDialog::eventFilter(watched, event);
}

Result<> PreviewWindow::openFrom(const QString& name, FileSystem& files) {
    const std::filesystem::path path = toPath(name);
    const Result<std::string> bytes = files.read(path, kLargestPreparedFile);
    if (!bytes) {
        return bytes.error();
    }
    Result<PreparedReport> read = readPreparedReport(bytes.value());
    if (!read) {
        return files::failure(files::kCannotOpen, path, read.error().message());
    }
    report_ = std::move(read).value();
    reportChanged();
    return {};
}

Result<> PreviewWindow::saveTo(const QString& name, FileSystem& files) const {
    const std::filesystem::path path = toPath(name);
    if (name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        return savePdf(report_, path, files);
    }
    return files.replace(path, writePreparedReport(report_));
}

void PreviewWindow::chooseOpen() {
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("打开报表"), QString(), reportFilter());
    if (path.isEmpty()) {
        return;
    }
    if (const Result<> opened = openFrom(path); !opened) {
        QMessageBox::critical(this, windowTitle(), toQString(opened.error().message()));
    }
}

void PreviewWindow::chooseSave() {
    QString filter = reportFilter();
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("保存报表"), QString(),
                                                reportFilter() + QStringLiteral(";;") + pdfFilter(), &filter);
    if (path.isEmpty()) {
        return;
    }
    const QString extension = filter == pdfFilter() ? QStringLiteral(".pdf") : QStringLiteral(".qvr");
    if (QFileInfo(path).suffix().isEmpty()) {
        path += extension;
    }
    if (const Result<> saved = saveTo(path); !saved) {
        QMessageBox::critical(this, windowTitle(), toQString(saved.error().message()));
    }
}

void PreviewWindow::print() {
    const int pageCount = static_cast<int>(report_.pages.size());
    if (pageCount == 0) {
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setCopyCount(1);
    printer.setCollateCopies(true);
    if (settings_.showPrintDialog) {
        QPrintDialog dialog(&printer, this);
        dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintCurrentPage |
                          QAbstractPrintDialog::PrintCollateCopies);
        dialog.setMinMax(1, pageCount);
        if (dialog.exec() != QDialog::Accepted) {
            return;
        }
    }
    std::vector<int> chosen;
    for (int p = 0; p < pageCount; ++p) {
        const bool wanted = printer.printRange() == QPrinter::CurrentPage ? p == currentPage()
                            : printer.printRange() == QPrinter::PageRange
                                ? printer.pageRanges().contains(p + 1)
                                : true;
        if (wanted) {
            chosen.push_back(p);
        }
    }
    // A print system that cannot make copies itself gets every copy as pages of the one job.
    std::vector<int> pages = chosen;
    if (!printer.supportsMultipleCopies()) {
        const int copies = std::max(printer.copyCount(), 1);
        pages.clear();
        if (printer.collateCopies()) {
            for (int c = 0; c < copies; ++c) {
                pages.insert(pages.end(), chosen.begin(), chosen.end());
            }
        } else {
            for (int p : chosen) {
                pages.insert(pages.end(), static_cast<std::size_t>(copies), p);
            }
        }
    }
    printPages(printer, report_, pages);
}

void PreviewWindow::askFind() {
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("查找"));
    auto* text = new QLineEdit(lastSearch_, &dialog);
    auto* matchCase = new QCheckBox(QStringLiteral("区分大小写"), &dialog);
    matchCase->setChecked(lastSensitivity_ == Qt::CaseSensitive);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("查找"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("查找内容："), &dialog));
    layout->addWidget(text);
    layout->addWidget(matchCase);
    layout->addWidget(buttons);
    text->selectAll();
    if (dialog.exec() != QDialog::Accepted || text->text().isEmpty()) {
        return;
    }
    lastSearch_ = text->text();
    lastSensitivity_ = matchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (find(lastSearch_, lastSensitivity_) == 0) {
        QMessageBox::information(this, QStringLiteral("查找"),
                                 QStringLiteral("未找到“%1”。").arg(lastSearch_));
    }
}

int PreviewWindow::find(const QString& text, Qt::CaseSensitivity sensitivity) {
    lastSearch_ = text;
    lastSensitivity_ = sensitivity;
    hits_.clear();
    currentHit_ = -1;
    if (!text.isEmpty()) {
        for (std::size_t p = 0; p < report_.pages.size(); ++p) {
            const PreparedPage& page = report_.pages[p];
            for (std::size_t b = 0; b < page.objects.size(); ++b) {
                const TextObject& object = page.objects[b];
                const QRectF bounds(object.bounds.left, object.bounds.top, object.bounds.width,
                                    object.bounds.height);
                const BoxLayout& box = layouts_[p].boxes[b];
                for (const LaidLine& line : box.lines) {
                    const QString s = toQString(line.text);
                    for (qsizetype at = s.indexOf(text, 0, sensitivity); at >= 0;
                         at = s.indexOf(text, at + text.size(), sensitivity)) {
                        const double x = line.x + fonts_.width(object.font, QStringView(s).first(at));
                        const double w = fonts_.width(object.font, QStringView(s).sliced(at, text.size()));
                        const QRectF rect = QRectF(x, line.top, w, box.lineHeight) & bounds;
                        if (!rect.isEmpty()) {
                            hits_.push_back(FindHit{static_cast<int>(p), rect});
                        }
                    }
                }
            }
        }
    }
    if (!hits_.empty()) {
        currentHit_ = -1;
        findNext();
    }
    view_->update();
    return static_cast<int>(hits_.size());
}

void PreviewWindow::findNext() {
    if (hits_.empty()) {
        if (!lastSearch_.isEmpty()) {
            find(lastSearch_, lastSensitivity_);
        }
        return;
    }
    currentHit_ = (currentHit_ + 1) % static_cast<int>(hits_.size());
    const FindHit& hit = hits_[static_cast<std::size_t>(currentHit_)];
    const QRectF paper = pageRect(hit.page);
    const QPointF centre = paper.topLeft() + hit.rect.center() * scale_;
    scroll_->ensureVisible(static_cast<int>(centre.x()), static_cast<int>(centre.y()), 60, 60);
    view_->update();
}

std::vector<Highlight> PreviewWindow::highlightsOn(int page) const {
    std::vector<Highlight> marks;
    for (std::size_t i = 0; i < hits_.size(); ++i) {
        if (hits_[i].page == page) {
            marks.push_back(Highlight{hits_[i].rect, static_cast<int>(i) == currentHit_});
        }
    }
    return marks;
}

void PreviewWindow::showHelp() {
    QMessageBox::information(this, QStringLiteral("帮助"), kHelp);
}

}  // namespace qelvane::report
