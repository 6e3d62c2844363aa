// The preview's boxes and dialogs, answered by a scripted Ui.

#include "report/Build.h"
#include "report/PreparedFile.h"
#include "report/Template.h"
#include "report/qt/PreviewWindow.h"
#include "testing/ScriptedPreviewUi.h"

#include <QAction>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qelvane::report {
namespace {

using testing::PreviewBox;
using testing::ScriptedPreviewUi;

// Pages that tell themselves apart: page n has one box reading "page n".
PreparedReport numberedPages(int count) {
    PreparedReport report;
    report.title = gbk("专家信息打印");
    for (int n = 1; n <= count; ++n) {
        TextObject box = newTextObject();
        box.bounds = Rect{100, 100, 300, 40};
        // The number in the text is what the print test reads back from the PDF, and the find
        // test's "page 2" matches one page only.
        box.appendLine(Text("page " + std::to_string(n)));
        // The paper size is in tenths of a millimetre: 2100 × 2970 is A4 upright.
        report.pages.push_back(PreparedPage{2100, 2970, {box}});
    }
    return report;
}

// The function returns nothing because a failed ASSERT leaves it with a plain return; the calling
// test then runs on. The QFile closes when it goes out of scope, so buffered bytes have reached
// the file before a caller opens it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class PreviewDialogs : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    ScriptedPreviewUi ui;
    PreparedReport shown = numberedPages(3);
    // Members are built in the order they are declared, and this one uses `ui` and `shown`, so it
    // must stay below them. It is also destroyed first, while the Ui it points to still exists.
    PreviewWindow window{shown, loadTemplate().settings, Zoom{}, nullptr, &ui};

    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    // QAction::trigger runs the connected code before it returns, so a test can look at the boxes
    // and the report on its next line.
    void trigger(unsigned button) { window.action(button)->trigger(); }
};

TEST_F(PreviewDialogs, OpenShowsWhyAFileCannotBeReadAndKeepsTheReport) {
    // A report file with a million empty pages: before the page limit the preview took it, and
    // painting it never finished.
    const std::string onePage = writePreparedReport(PreparedReport{Text(), {PreparedPage{}}});
    // The huge file is put together from a real one-page file: its last 12 bytes are taken as the
    // empty page and the 4 before them as the page count. A change to the file format that moves
    // either must be followed here.
    const std::string page = onePage.substr(onePage.size() - 12);
    std::string huge = onePage.substr(0, onePage.size() - 16);
    const std::uint32_t count = 1000000;
    // The count goes in lowest byte first: 1000000 is 0xF4240, so the bytes are 40 42 0F 00.
    for (int i = 0; i < 4; ++i) {
        huge.push_back(static_cast<char>((count >> (8 * i)) & 0xFF));
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        huge += page;
    }
    writeFile(path("huge.qvr"), QByteArray(huge.data(), static_cast<qsizetype>(huge.size())));
    writeFile(path("pdf.qvr"), QByteArray("%PDF-1.4"));

    // A pipe and a device are refused before anything blocks or reads.
    ASSERT_EQ(::mkfifo(path("pipe.qvr").toLocal8Bit().constData(), 0644), 0);
    // /dev/zero never ends, so reading it to the end would not finish. The link gives it a name in
    // the test's folder, and that name is the one expected in the message.
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, path("zero.qvr")));

    // The first answer, nullopt, is a cancelled dialog and must leave no box: six triggers, five
    // boxes.
    ui.openAnswers = {std::nullopt,       path("huge.qvr"), path("pdf.qvr"),
                      path("absent.qvr"), path("pipe.qvr"), path("zero.qvr")};
    for (int i = 0; i < 6; ++i) {
        trigger(previewButton::open);
    }
    ASSERT_EQ(ui.boxes.size(), 5u);
    EXPECT_EQ(ui.boxes[0].kind, PreviewBox::Kind::Error);
    EXPECT_EQ(ui.boxes[0].text, u"无法打开文件“"_s + path("huge.qvr") +
                                    u"”。报表文件的页数太多（超过 5000 页），本程序无法打开。"_s);
    EXPECT_EQ(ui.boxes[1].text, u"无法打开文件“"_s + path("pdf.qvr") + u"”。这不是报表文件。"_s);
    EXPECT_TRUE(ui.boxes[2].text.startsWith(u"无法打开文件“"_s + path("absent.qvr") + u"”。"_s))
        << ui.boxes[2].text.toStdString();
    // These two are looked up by their text, so their order among the boxes does not matter.
    for (const char* name : {"pipe.qvr", "zero.qvr"}) {
        EXPECT_TRUE(std::any_of(ui.boxes.begin(), ui.boxes.end(), [&](const PreviewBox& box) {
            return box.text ==
                   u"无法打开文件“"_s + path(name) + u"”。这不是普通文件（可能是设备、管道或套接字）。"_s;
        })) << name;
    }
    EXPECT_EQ(window.report(), shown);

    // A report whose second page has a box too narrow for its text: the status line counts it.
    PreparedReport opened = numberedPages(2);
    opened.pages[1].objects[0].bounds.width = 20;
    const std::string good = writePreparedReport(opened);
    writeFile(path("good.qvr"), QByteArray(good.data(), static_cast<qsizetype>(good.size())));
    EXPECT_EQ(window.cutBoxCount(), 0);
    ui.openAnswers = {path("good.qvr")};
    trigger(previewButton::open);
    EXPECT_EQ(window.cutBoxCount(), 1);
    // Still the five boxes from before: opening a good file shows none.
    EXPECT_EQ(ui.boxes.size(), 5u);
    EXPECT_EQ(window.report(), opened);
}

TEST_F(PreviewDialogs, SaveAddsTheChosenFiltersExtensionAndShowsFailures) {
    // In turn: cancelled, the report filter, the PDF filter, the PDF filter with a name that
    // already has an extension, and a folder that does not exist. The flag is true for the PDF
    // filter.
    ui.saveAnswers = {std::nullopt, SaveChoice{path("专家"), false}, SaveChoice{path("专家"), true},
                      SaveChoice{path("名单.txt"), true}, SaveChoice{path("missing/x"), false}};
    for (int i = 0; i < 5; ++i) {
        trigger(previewButton::save);
    }
    QFile report(path("专家.qvr"));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_TRUE(report.read(8) == "QVREPORT");
    QFile pdf(path("专家.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    // A name with its own extension is kept, and written as a report file since it is not ".pdf".
    QFile named(path("名单.txt"));
    ASSERT_TRUE(named.open(QIODevice::ReadOnly));
    EXPECT_TRUE(named.read(8) == "QVREPORT");

    // Only the last answer fails. Its box names "missing/x.qvr", so the extension is added before
    // the file is tried.
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].kind, PreviewBox::Kind::Error);
    EXPECT_TRUE(ui.boxes[0].text.startsWith(u"无法创建文件“"_s + path("missing/x.qvr") + u"”。"_s))
        << ui.boxes[0].text.toStdString();
}

TEST_F(PreviewDialogs, FindOffersTheLastSearchAndSaysWhenNothingIsFound) {
    // The second dialog is cancelled, so the third must still be offered "page 2" from the first
    // search.
    ui.findAnswers = {FindRequest{QStringLiteral("page 2"), Qt::CaseSensitive}, std::nullopt,
                      FindRequest{QStringLiteral("page 9"), Qt::CaseInsensitive}};
    for (int i = 0; i < 3; ++i) {
        trigger(previewButton::find);
    }
    ASSERT_EQ(ui.findOffered.size(), 3u);
    EXPECT_EQ(ui.findOffered[0].text, QString());
    EXPECT_EQ(ui.findOffered[1].text, QStringLiteral("page 2"));
    EXPECT_EQ(ui.findOffered[1].sensitivity, Qt::CaseSensitive);
    EXPECT_EQ(ui.findOffered[2].text, QStringLiteral("page 2"));
    // Only the search for "page 9" leaves a box; finding "page 2" and cancelling leave none.
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].kind, PreviewBox::Kind::Information);
    EXPECT_EQ(ui.boxes[0].title, QStringLiteral("查找"));
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("未找到“page 9”。"));
}

// Prints to a PDF printer, which makes no copies itself, and reads back which pages it got.
TEST_F(PreviewDialogs, PrintSendsTheChosenPagesAndCopies) {
    const QString output = path("printed.pdf");
    struct Case {
        const char* name;
        // An empty function stands for a cancelled dialog; the "all" case has a function that
        // changes nothing.
        std::function<void(QPrinter&)> choose;
        QStringList pages;
    } cases[] = {
        {"cancelled", {}, {}},
        {"all", [](QPrinter&) {}, {u"page 1"_s, u"page 2"_s, u"page 3"_s}},
        {"pages 2-3 twice, collated",
         [](QPrinter& p) {
             p.setPrintRange(QPrinter::PageRange);
             p.setPageRanges(QPageRanges::fromString(u"2-3"_s));
             // Collated copies repeat the whole range, giving 2, 3, 2, 3; uncollated ones would
             // give 2, 2, 3, 3.
             p.setCopyCount(2);
         },
         {u"page 2"_s, u"page 3"_s, u"page 2"_s, u"page 3"_s}},
        {"the current page twice, not collated",
         [](QPrinter& p) {
             // The window has not been scrolled, so the current page is the first.
             p.setPrintRange(QPrinter::CurrentPage);
             p.setCopyCount(2);
             p.setCollateCopies(false);
         },
         {u"page 1"_s, u"page 1"_s}},
    };
    window.action(previewButton::print)->setEnabled(true);  // the test has no printer; it prints to PDF
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this a case could be judged by the PDF an earlier one left behind.
        QFile::remove(output);
        // The lambda holds `c` and `output` by reference, which is fine because it runs inside the
        // trigger below, within the same pass of the loop.
        ui.printAnswers = {[&](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(output);
            if (c.choose) {
                c.choose(printer);
            }
            return bool(c.choose);
        }};
        trigger(previewButton::print);
        // The answer has been used up, so the print dialog was really asked for; otherwise the
        // cancelled case would pass without one.
        EXPECT_TRUE(ui.printAnswers.empty());
        if (c.pages.isEmpty()) {
            EXPECT_FALSE(QFile::exists(output));
            continue;
        }
        QProcess text;
        // The "-" sends the text to standard output, where a form feed ends each page.
        text.start(u"pdftotext"_s, {u"-layout"_s, output, u"-"_s});
        ASSERT_TRUE(text.waitForFinished());
        QStringList printed =
            QString::fromUtf8(text.readAllStandardOutput()).split(u'\f', Qt::SkipEmptyParts);
        for (QString& page : printed) {
            page = page.trimmed();
        }
        printed.removeAll(QString());
        EXPECT_EQ(printed, c.pages);
    }
    // Neither the cancelled print nor the completed ones show a box.
    EXPECT_TRUE(ui.boxes.empty());

    // A file that cannot be made is named in a box, as when saving.
    const QString missing = path("没有的文件夹/printed.pdf");
    ui.printAnswers = {[&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(missing);
        // The dialog is accepted, so the failure comes from making the file and not from a cancel.
        return true;
    }};
    trigger(previewButton::print);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].kind, PreviewBox::Kind::Error);
    EXPECT_EQ(ui.boxes[0].text, u"无法创建文件“%1”。系统找不到指定的路径。"_s.arg(missing));
}

}  // namespace
}  // namespace qelvane::report
