/*
 * Drives the print preview through real Qt widgets: the modal preview opened from a form, preview
 * windows made directly from a prepared report, and the progress window of the preparation. Most
 * reports start as one small filled form, which is built into the template and then prepared for
 * the window. A modal window or dialog blocks the call that opens it, so its checks are queued
 * beforehand and must close it for the test to go on. Tests of what is drawn show the window, wait
 * until it is exposed, grab it as an image and count pixels by colour. Failed file operations are
 * checked by their exact message and by the report staying as it was.
 */
#include "report/Build.h"
#include "report/PreparedFile.h"
#include "report/Template.h"
#include "report/qt/PreviewWindow.h"
#include "report/qt/PrintPreview.h"
#include "testing/ModalWindow.h"
#include "text/qt/QtText.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace qelvane::report {
namespace {

// The find test counts on these texts: the name stands in two fields, and "Torvenk" once in the
// memo besides the report's title. Changing them changes its expected counts.
Form filledForm() {
    Form form;
    form.setText(idx::edit1, gbk("张三"));
    form.setItemIndex(idx::comboBox1, 0);
    form.setText(idx::Memo1, gbk("张三的成就。\r\nTorvenk 项目。"));
    return form;
}

// Runs `inspect` on the preview window once it is shown, then closes it with Esc.
void whenPreviewShown(const std::function<void(PreviewWindow&)>& inspect, bool* ran) {
    // The timer fires only once an event loop runs, which is the one the modal preview starts, so
    // this must be called before the preview is opened. `inspect` is copied because this function
    // has returned by then; `ran` is a pointer and must outlive the modal call.
    QTimer::singleShot(0, [inspect, ran] {
        auto* window = qobject_cast<PreviewWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        // A failed ASSERT within `inspect` returns from `inspect` alone, so the Esc below is still
        // sent and the modal call does not hang.
        inspect(*window);
        *ran = true;
        QTest::keyClick(window, Qt::Key_Escape);
    });
}

// The message of a failed operation, empty for success.
QString errorOf(const Result<>& result) {
    // Comparing this with an empty QString, rather than testing the result for success, makes a
    // failing test print the message.
    return result ? QString() : toQString(result.error().message());
}

// A preview of the filled form, built and prepared as the command does, for tests that drive it.
PreparedReport preparedForm() {
    // The template is loaded afresh on each call, so no test sees what another has built into it.
    Report report = loadTemplate();
    buildReport(report, filledForm());
    return prepareReport(report).value();
}

TEST(PrintPreview, ShowsTheModalPreviewAndRemembersTheZoom) {
    // One PrintPreview serves both calls below, since it is what carries the zoom from one window
    // to the next.
    PrintPreview preview;
    const Form form = filledForm();
    bool ran = false;
    whenPreviewShown(
        [](PreviewWindow& window) {
            EXPECT_EQ(window.windowTitle(), QStringLiteral("预览 - 专家信息打印"));
            EXPECT_TRUE(window.isModal());
            EXPECT_EQ(window.zoom(), (Zoom{Zoom::Mode::Percent, 100}));
            EXPECT_DOUBLE_EQ(window.scale(), 1.0);
            ASSERT_EQ(window.report().pages.size(), 1u);
            EXPECT_EQ(window.report().pages[0].objects.size(), 59u);
            for (unsigned button :
                 {previewButton::zoom, previewButton::open, previewButton::save, previewButton::print,
                  previewButton::find, previewButton::help, previewButton::close}) {
                EXPECT_NE(window.action(button), nullptr) << button;
            }
            // Printing is offered only where a printer is installed, so the expected value is
            // taken from the machine running the test.
            EXPECT_EQ(window.action(previewButton::print)->isEnabled(),
                      !QPrinterInfo::availablePrinterNames().isEmpty());
            // The zoom menu, as the person picks from it.
            QStringList entries;
            QAction* half = nullptr;
            // Checkable entries are gathered from every menu of the window, so the comparison
            // below also fails if another menu gains one.
            for (QMenu* menu : window.findChildren<QMenu*>()) {
                for (QAction* a : menu->actions()) {
                    if (a->isCheckable()) {
                        entries << a->text();
                        half = a->text() == QStringLiteral("50%") ? a : half;
                    }
                }
            }
            EXPECT_EQ(entries, (QStringList{u"200%"_s, u"150%"_s, u"100%"_s, u"75%"_s, u"50%"_s, u"25%"_s,
                                            u"10%"_s, u"页宽"_s, u"整页"_s, u"双页"_s}));
            ASSERT_NE(half, nullptr);
            // Picks 50% as a click would; the value is looked for again after the window has
            // closed and in the next window.
            half->trigger();
            EXPECT_TRUE(half->isChecked());
        },
        &ran);
    preview.CreateFrRuntime(form, nullptr);
    ASSERT_TRUE(ran);
    // The count is the same after the second call below, so opening the preview again does not
    // pile new objects onto the old ones.
    EXPECT_EQ(preview.report().pages[0].objects.size(), 61u);
    EXPECT_EQ(preview.zoom(), (Zoom{Zoom::Mode::Percent, 50}));

    // Without the reset, the second check of `ran` would pass on the first window's value.
    ran = false;
    whenPreviewShown(
        [](PreviewWindow& window) {
            EXPECT_EQ(window.zoom(), (Zoom{Zoom::Mode::Percent, 50}));
            EXPECT_DOUBLE_EQ(window.scale(), 0.5);
            window.setZoom(Zoom{Zoom::Mode::WholePage, 100});
            // At whole-page zoom the scaled page height must fit the widget the page view sits in,
            // which is the visible area and not the full scrolled content.
            EXPECT_LE(window.report().pages[0].heightUnits() * window.scale(),
                      window.pageView()->parentWidget()->height());
        },
        &ran);
    preview.CreateFrRuntime(form, nullptr);
    ASSERT_TRUE(ran);
    EXPECT_EQ(preview.report().pages[0].objects.size(), 61u);
    EXPECT_EQ(preview.zoom().mode, Zoom::Mode::WholePage);
}

TEST(PreviewWindow, FindsTextHighlightsItAndStepsWithF3) {
    PreviewWindow window(preparedForm(), loadTemplate().settings, Zoom{});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(window.find(QStringLiteral("张三"), Qt::CaseSensitive), 2);  // the name and the memo
    EXPECT_EQ(window.currentHit(), 0);
    // With two hits the current one goes 0, 1, 0: F3 after the last hit starts again at the first.
    QTest::keyClick(&window, Qt::Key_F3);
    EXPECT_EQ(window.currentHit(), 1);
    QTest::keyClick(&window, Qt::Key_F3);
    EXPECT_EQ(window.currentHit(), 0);

    // The hits are marked on the page as shown.
    const QImage shown = window.pageView()->grab().toImage();
    int marked = 0;
    for (const FindHit& hit : window.hits()) {
        // A hit's rectangle is relative to its page and unscaled, so it is multiplied by the scale
        // and moved by the paper's corner to find it in the view.
        const QPointF paper = window.pageRect(hit.page).topLeft();
        const QRectF r(paper + hit.rect.topLeft() * window.scale(), hit.rect.size() * window.scale());
        for (int y = static_cast<int>(r.top()); y < r.bottom(); ++y) {
            for (int x = static_cast<int>(r.left()); x < r.right(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                // Counts the orange to yellow of the mark: white paper fails on blue, black text
                // on red. The comparison adds 1 or 0.
                marked += c.red() > 200 && c.green() > 100 && c.blue() < 80;
            }
        }
    }
    EXPECT_GT(marked, 50);

    EXPECT_EQ(window.find(QStringLiteral("torvenk"), Qt::CaseInsensitive), 2);  // title and memo
    // The text has a capital T, so the same word is not found once case matters.
    EXPECT_EQ(window.find(QStringLiteral("torvenk"), Qt::CaseSensitive), 0);
    EXPECT_EQ(window.find(QStringLiteral("没有的字"), Qt::CaseInsensitive), 0);
    // A search without hits leaves no current hit, shown as -1, rather than keeping the index of
    // the search before.
    EXPECT_EQ(window.currentHit(), -1);
}

TEST(PreviewWindow, SavesAndOpensReportsAndPdf) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const PreparedReport prepared = preparedForm();
    PreviewWindow window(prepared, loadTemplate().settings, Zoom{});

    const QString saved = dir.filePath(QStringLiteral("专家.qvr"));
    ASSERT_EQ(errorOf(window.saveTo(saved)), QString());
    // This window starts with an empty report, so the equality below can only come from the file.
    PreviewWindow other(PreparedReport{}, loadTemplate().settings, Zoom{});
    ASSERT_EQ(errorOf(other.openFrom(saved)), QString());
    EXPECT_EQ(other.report(), prepared);

    // The extension in capitals must choose the PDF format too.
    const QString pdf = dir.filePath(QStringLiteral("专家.PDF"));
    ASSERT_EQ(errorOf(window.saveTo(pdf)), QString());
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5) == "%PDF-");

    // Both formats must give the same message when the folder is missing, and the check after the
    // loop shows that saving does not create the folder.
    for (const QString& name :
         {QStringLiteral("missing/folder/x.qvr"), QStringLiteral("missing/folder/x.pdf")}) {
        EXPECT_EQ(errorOf(window.saveTo(dir.filePath(name))),
                  QStringLiteral("无法创建文件“%1”。系统找不到指定的路径。").arg(dir.filePath(name)));
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing"))));
}

TEST(PreviewWindow, BadReportFilesGiveAClearErrorAndKeepTheReport) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const PreparedReport prepared = preparedForm();
    PreviewWindow window(prepared, loadTemplate().settings, Zoom{});
    const QString good = dir.filePath(QStringLiteral("good.qvr"));
    ASSERT_EQ(errorOf(window.saveTo(good)), QString());
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = goodFile.readAll();

    // The damaged files are made from a good one. The cut one keeps the first half of its bytes.
    // The later version keeps the eight bytes "QVREPORT", puts 09 00 in the next two and leaves
    // the rest; its length of 10 is given because the literal holds a zero byte, which would
    // otherwise end it early.
    struct Case {
        const char* name;
        QByteArray content;
        QString error;
    } cases[] = {
        {"a PDF", QByteArray("%PDF-1.4 not a report"), QStringLiteral("这不是报表文件。")},
        {"cut short", bytes.left(bytes.size() / 2), QStringLiteral("报表文件不完整，可能没有保存完。")},
        {"a later version", QByteArray("QVREPORT\x09\x00", 10) + bytes.mid(10),
         QStringLiteral("这个报表文件由较新版本的程序保存，本程序无法打开。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name) + QStringLiteral(".qvr"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        // The file is closed before the window opens it, since the written bytes may still be in
        // QFile's buffer.
        file.close();
        EXPECT_EQ(errorOf(window.openFrom(path)), QStringLiteral("无法打开文件“%1”。").arg(path) + c.error);
        // Checked after each bad file, so a partly read report must not replace the one shown.
        EXPECT_EQ(window.report(), prepared);
    }
    EXPECT_EQ(errorOf(window.openFrom(dir.filePath(QStringLiteral("absent.qvr")))),
              QStringLiteral("无法打开文件“%1”。系统找不到指定的路径。")
                  .arg(dir.filePath(QStringLiteral("absent.qvr"))));
    EXPECT_EQ(window.report(), prepared);
}

// The most pages a report file may hold: the far end is reached, painted and counted as current.
TEST(PreviewWindow, ScrollsToTheLastOfManyPages) {
    PreparedReport many;
    many.pages.resize(kMaxPreparedPages);
    // The other pages are empty; the last one gets real content so that its painting can be told
    // from blank paper.
    many.pages.back() = preparedForm().pages[0];
    PreviewWindow window(std::move(many), loadTemplate().settings, Zoom{Zoom::Mode::Percent, 200});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A QScrollArea puts its widget inside a viewport, so the scroll area is the page view's
    // grandparent.
    auto* scroll = qobject_cast<QScrollArea*>(window.pageView()->parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    // The scroll bar's maximum is known only after the window has been laid out, hence the wait
    // for exposure above.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QApplication::processEvents();

    const int last = static_cast<int>(kMaxPreparedPages) - 1;
    EXPECT_EQ(window.currentPage(), last);
    const QRectF paper = window.pageRect(last);
    // Qt limits a widget's height to 16777215 pixels, so with very many pages at a high zoom the
    // end of the last page has to be checked against the height the view really has.
    EXPECT_LE(paper.bottom(), window.pageView()->height());
    // The part of the last page in view is painted: white paper with the frames of its last rows.
    const QImage shown = scroll->viewport()->grab().toImage();
    // The page is taller than the window can show, so its rectangle is moved into the viewport's
    // coordinates and cut to the part that was grabbed.
    const QRect inView = QRect(window.pageView()->mapTo(scroll->viewport(), paper.topLeft().toPoint()),
                               paper.size().toSize()) &
                         shown.rect();
    ASSERT_GT(inView.height(), 100);
    int white = 0;
    int dark = 0;
    for (int y = inView.top(); y <= inView.bottom(); ++y) {
        for (int x = inView.left(); x <= inView.right(); ++x) {
            // Lightness runs from 0 to 255. The grey between the two limits, such as the soft
            // edges of letters, counts as neither.
            const int lightness = shown.pixelColor(x, y).lightness();
            white += lightness > 240;
            dark += lightness < 100;
        }
    }
    const int area = inView.width() * inView.height();
    // At least four fifths must be white paper, and the dark pixels must come from frames and
    // text; an unpainted area would fail one or the other.
    EXPECT_GT(white, area * 8 / 10);
    EXPECT_GT(dark, 1000);
}

// On a high-resolution screen (the test also runs under QT_SCALE_FACTOR=2) the page is drawn at the
// screen's pixels, not drawn at half of them and blown up.
TEST(PreviewWindow, PageIsDrawnAtTheScreensResolution) {
    PreviewWindow window(preparedForm(), loadTemplate().settings, Zoom{});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const qreal ratio = window.devicePixelRatioF();
    const QImage shown = window.pageView()->grab().toImage();
    EXPECT_EQ(shown.devicePixelRatio(), ratio);
    // The grabbed image has the view's size in device pixels: a view 800 wide gives 1600 at a
    // ratio of 2.
    EXPECT_EQ(shown.size(), window.pageView()->size() * ratio);
    // At a ratio below 2 there are no doubled pixels to look for, so the test ends with the size
    // checks.
    if (ratio < 2) {
        return;
    }
    // In a page blown up from half the pixels every aligned 2 × 2 block is of one colour; the edges of
    // sharp text and frames split many of them.
    const QRect paper(window.pageRect(0).topLeft().toPoint() * ratio,
                      window.pageRect(0).size().toSize() * ratio);
    int split = 0;
    // Clearing the lowest bit rounds down to an even number, 7 to 6, so the blocks line up with
    // those that doubling would make. The y + 1 and x + 1 in the conditions keep the second row
    // and column inside the image.
    for (int y = paper.top() & ~1; y + 1 < std::min(paper.bottom(), shown.height()); y += 2) {
        for (int x = paper.left() & ~1; x + 1 < std::min(paper.right(), shown.width()); x += 2) {
            const QRgb c = shown.pixel(x, y);
            split +=
                shown.pixel(x + 1, y) != c || shown.pixel(x, y + 1) != c || shown.pixel(x + 1, y + 1) != c;
        }
    }
    EXPECT_GT(split, 2000);
}

// Reddish pixels of the mark within a rectangle of an image.
int markedPixels(const QImage& image, const QRect& area) {
    int marked = 0;
    // An area reaching past the image is cut to it; one wholly outside leaves nothing to loop over
    // and gives 0.
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Red must exceed both green and blue by more than 30, so white, grey and black do not
            // count, while a pale (255, 220, 220) does, with a difference of 35.
            marked += c.red() > 180 && c.red() - c.green() > 30 && c.red() - c.blue() > 30;
        }
    }
    return marked;
}

TEST(PreviewWindow, MarksBoxesWhoseTextIsCutOnScreenOnly) {
    Form form = filledForm();
    form.setText(idx::edit4,
                 gbk("中华人民共和国公安部物证鉴定中心、刑事科学技术研究所与国家毒品实验室联合痕迹检验"
                     "与法医物证研究中心第三研究室"));
    std::string memo;
    // Twenty-five lines are more than the memo's box can hold in height, while the long text above
    // is too much for its own field: two boxes in all.
    for (int line = 1; line <= 25; ++line) {
        memo += "第" + std::to_string(line) + "行\r\n";
    }
    form.setText(idx::Memo1, gbk(memo));
    Report report = loadTemplate();
    buildReport(report, form);
    const PreparedReport prepared = prepareReport(report).value();

    PreviewWindow window(prepared, loadTemplate().settings, Zoom{});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.cutBoxCount(), 2);
    ASSERT_NE(window.statusLine(), nullptr);
    EXPECT_TRUE(window.statusLine()->isVisible());
    const auto* text = window.statusLine()->findChild<QLabel*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("有 2 个栏目内容超出方框，打印时将被截去"));

    // On screen the employer's and the memo's boxes are marked, the name's is not.
    const QImage shown = window.pageView()->grab().toImage();
    // The title is object 0, so the field with index 0 is object 1. The bounds are used without a
    // scale, so this holds only while the window is at 100%.
    auto onScreen = [&](int index) {
        const Rect& r =
            prepared.pages[0].objects[static_cast<std::size_t>(index) + 1].bounds;  // after the title
        const QPointF corner = window.pageRect(0).topLeft();
        return QRect((corner + QPointF(r.left, r.top)).toPoint(), QSize(r.width, r.height));
    };
    EXPECT_GT(markedPixels(shown, onScreen(idx::edit4)), 1000);
    EXPECT_GT(markedPixels(shown, onScreen(idx::Memo1)), 1000);
    EXPECT_EQ(markedPixels(shown, onScreen(idx::edit1)), 0);

    // The page as the printer and the PDF get it carries no mark.
    QImage printed(prepared.pages[0].widthUnits(), prepared.pages[0].heightUnits(), QImage::Format_RGB32);
    // A new QImage has undefined pixels; without the fill, leftovers could count as marked.
    printed.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read.
        QPainter painter(&printed);
        FontBook fonts;
        paintPage(painter, prepared.pages[0], layoutPage(prepared.pages[0], fonts), fonts);
    }
    EXPECT_EQ(markedPixels(printed, printed.rect()), 0);

    // Nothing changes when everything fits.
    PreviewWindow fitting(preparedForm(), loadTemplate().settings, Zoom{});
    fitting.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fitting));
    EXPECT_EQ(fitting.cutBoxCount(), 0);
    EXPECT_FALSE(fitting.statusLine()->isVisible());
    EXPECT_EQ(markedPixels(fitting.pageView()->grab().toImage(), fitting.pageView()->rect()), 0);
}

TEST(PreviewWindow, FileDialogsAreQtsOwnAndNameTheCommand) {
    // A desktop's native dialog would speak the system's language.
    PreviewWindow window(preparedForm(), loadTemplate().settings, Zoom{});
    struct Case {
        unsigned button;
        const char* title;
        QFileDialog::AcceptMode mode;
    };
    for (const Case& c : {Case{previewButton::open, "打开报表", QFileDialog::AcceptOpen},
                          Case{previewButton::save, "保存报表", QFileDialog::AcceptSave}}) {
        SCOPED_TRACE(c.title);
        bool shown = false;
        // This has to be set up before the trigger, which does not return until the dialog is
        // closed.
        testing::whenModalShown<QFileDialog>([&](QFileDialog& dialog) {
            shown = true;
            EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(c.title));
            EXPECT_EQ(dialog.acceptMode(), c.mode);
            EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
            // Rejecting the dialog lets the trigger return without a file being opened or saved.
            dialog.reject();
        });
        window.action(c.button)->trigger();
        // If no file dialog came up, none of the checks in the lambda ran; this line makes that a
        // failure.
        EXPECT_TRUE(shown);
    }
}

TEST(PreviewWindow, HelpExplainsTheToolbar) {
    PreviewWindow window(preparedForm(), loadTemplate().settings, Zoom{});
    QString text;
    // Runs within the help box's own event loop. If another window or none is active, the text
    // stays empty and the checks below fail.
    QTimer::singleShot(0, [&text] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            box->accept();
        }
    });
    window.action(previewButton::help)->trigger();
    EXPECT_TRUE(text.contains(QStringLiteral("F3")));
    EXPECT_TRUE(text.contains(QStringLiteral("PDF")));
}

TEST(PreparationProgress, AppearsOnlyAfterTheDelayAndCancels) {
    // The last argument is the delay in milliseconds: the first call comes long before 60000 have
    // passed, so no window is made, while a delay of 0 below brings it up on the first call.
    PreparationProgress quick(nullptr, QStringLiteral("专家信息打印"), 60000);
    EXPECT_TRUE(quick(1, 61));
    EXPECT_EQ(quick.window(), nullptr);

    PreparationProgress slow(nullptr, QStringLiteral("专家信息打印"), 0);
    EXPECT_TRUE(slow(1, 61));
    ASSERT_NE(slow.window(), nullptr);
    EXPECT_EQ(slow.window()->windowTitle(), QStringLiteral("专家信息打印"));
    slow.window()->cancel();
    // The call's result tells the preparation whether to go on; once the window is cancelled, the
    // next step gets false.
    EXPECT_FALSE(slow(2, 61));
}

}  // namespace
}  // namespace qelvane::report
