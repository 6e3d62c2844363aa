/*
 * Runs the booklet from stored files to finished PDF and reads the result back as page count, page
 * text and bookmarks. The fixture scans four files into a new store, three of them readable forms
 * and one not, and the tests bind these, add more or choose among them. The numbers expected
 * follow from that set: the contents take page 1 and the experts follow from page 2, so three
 * experts make four pages. pdfPageText counts pages from 1.
 */
#include "panel/booklet/Booklet.h"
#include "panel/review/Review.h"

#include "datafile/DataFile.h"
#include "panel/tests/Samples.h"
#include "report/Build.h"
#include "report/Prepare.h"
#include "report/Template.h"
#include "report/qt/PageRenderer.h"
#include "testing/Poppler.h"
#include "testing/TempDir.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace qelvane::panel {
namespace {

using namespace Qt::StringLiterals;
using qelvane::testing::pdfBookmarks;
using qelvane::testing::pdfPageCount;
using qelvane::testing::pdfPageText;
using qelvane::testing::TempDir;
using qelvane::testing::writeFile;

// The bytes of a sample form with the given name and employer, both converted by gbk before they
// are set. Equal arguments are expected to give an equal form, which the preview test relies on
// when it builds the first expert again.
std::string expert(const char* name, const char* employer, bool passing) {
    return testing::sampleFile([&](Form& f) {
        f.setText(idx::edit1, gbk(name));
        f.setText(idx::edit4, gbk(employer));
        if (!passing) {
            // This one field is the whole difference from a passing form, so the contents page can
            // expect exactly one problem, "有 1 处问题".
            f.setText(idx::edit26, Text("138"));
        }
    });
}

// Googletest makes a new fixture for each test, so files that one test adds do not shift the page
// numbers in another.
class BookletTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_ / "files");
        writeFile(dir_ / "files" / "1.si", expert("甲工", "工作单位甲", true));
        writeFile(dir_ / "files" / "2.si", expert("乙工", "工作单位乙", false));
        writeFile(dir_ / "files" / "3.si", expert("丙工", "工作单位丙", true));
        // Has a form's extension but no form in it. The file gets a row in the store yet no page,
        // no bookmark and no progress step, so the counts below stay at three experts.
        writeFile(dir_ / "files" / "4.si", "not a data file");
        review_ =
            Review::open(QString::fromStdString((dir_ / "panel.sqlite").string()), Review::Access::Write)
                .value();
        // Also holds that one unreadable file does not make the whole scan fail.
        ASSERT_TRUE(review_->add({dir_ / "files"}));
    }

    // Declared before review_ and so destroyed after it: the store is closed while its folder
    // still exists.
    TempDir dir_;
    std::unique_ptr<Review> review_;
};

TEST_F(BookletTest, ContentsPageThenOnePagePerExpertEachBookmarked) {
    const auto pdf = dir_ / "booklet.pdf";
    std::vector<int> progress;
    const Result<> written =
        review_->writeBooklet(pdf, {}, nativeFileSystem(), [&](int done, int) { progress.push_back(done); });
    ASSERT_TRUE(written) << toUtf8(written.error().message());
    // One call per expert, counting from 1 after that expert is done; neither the contents page
    // nor 4.si is counted.
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(pdfPageCount(pdf), 4);
    const QString contents = pdfPageText(pdf, 1);
    EXPECT_TRUE(contents.contains(u"专家名册 目录"_s)) << contents.toStdString();
    // The last number on a line is the expert's page in the PDF, so the first expert shows 2, not
    // 1. Here '.' stops at a line break, so an employer cannot be matched with the verdict of an
    // expert further down.
    for (const QString& line : {u"甲工\\s+工作单位甲.*通过\\s+2"_s, u"乙工\\s+工作单位乙.*有 1 处问题\\s+3"_s,
                                u"丙工\\s+工作单位丙.*通过\\s+4"_s}) {
        EXPECT_TRUE(contents.contains(QRegularExpression(line))) << line.toStdString() << "\n"
                                                                 << contents.toStdString();
    }
    // Titles carry the same page number as the contents page, followed by the name.
    EXPECT_EQ(pdfBookmarks(pdf), (QStringList{u"2 甲工"_s, u"3 乙工"_s, u"4 丙工"_s}));
}

// Covers both ways a name can be missing, empty and spaces alone, in the bookmarks and on the
// contents page.
TEST_F(BookletTest, AnExpertWithoutANameIsNamedByTheFile) {
    std::filesystem::create_directories(dir_ / "more");
    writeFile(dir_ / "more" / "无名氏.si", expert("", "工作单位丁", true));
    // Two spaces are not an empty string, so this fails if the name is tested for emptiness
    // without trimming.
    writeFile(dir_ / "more" / "blank.si", expert("  ", "工作单位戊", true));
    ASSERT_TRUE(review_->add({dir_ / "more"}));
    const auto pdf = dir_ / "booklet.pdf";
    const Result<> written = review_->writeBooklet(pdf, {}, nativeFileSystem());
    ASSERT_TRUE(written) << toUtf8(written.error().message());
    const QStringList bookmarks = pdfBookmarks(pdf);
    // The page number is left open because the place of the added files among the first three is
    // not what is tested. The anchors make sure that the file name is the whole title after the
    // number.
    EXPECT_EQ(bookmarks.filter(QRegularExpression(u"^\\d+ 无名氏\\.si$"_s)).size(), 1)
        << bookmarks.join(u'|').toStdString();
    EXPECT_EQ(bookmarks.filter(QRegularExpression(u"^\\d+ blank\\.si$"_s)).size(), 1)
        << bookmarks.join(u'|').toStdString();
    // Catches a title that is just a page number, which a blank name would give without the file
    // name in its place.
    EXPECT_TRUE(bookmarks.filter(QRegularExpression(u"^\\d+ *$"_s)).isEmpty())
        << bookmarks.join(u'|').toStdString();
    const QString contents = pdfPageText(pdf, 1);
    for (const QString& line : {u"无名氏\\.si\\s+工作单位丁"_s, u"blank\\.si\\s+工作单位戊"_s}) {
        EXPECT_TRUE(contents.contains(QRegularExpression(line))) << line.toStdString() << "\n"
                                                                 << contents.toStdString();
    }
}

TEST_F(BookletTest, AnExpertsPageIsThePreviewsPage) {
    const auto pdf = dir_ / "booklet.pdf";
    ASSERT_TRUE(review_->writeBooklet(pdf, {}, nativeFileSystem()));
    // The form's own preview PDF of the first expert's file.
    Form form;
    // Same arguments as 1.si in SetUp, and the same path, so any difference in the page text comes
    // from the booklet and not from the input.
    ASSERT_TRUE(loadFromBytes(form, expert("甲工", "工作单位甲", true), dir_ / "files" / "1.si"));
    report::Report report = report::loadTemplate();
    report::buildReport(report, form);
    const auto preview = dir_ / "preview.pdf";
    ASSERT_TRUE(report::savePdf(*report::prepareReport(report), preview, nativeFileSystem()));
    // Page 2 of the booklet is the first expert, since page 1 holds the contents; the preview has
    // no contents page, so its page 1 is the match.
    const QString page = pdfPageText(pdf, 2);
    EXPECT_EQ(page, pdfPageText(preview, 1));
    EXPECT_TRUE(page.contains(u"工作单位甲"_s));  // ideographs, not the radicals that share their glyphs
}

// Compares the pages made for printing with the written booklet, then checks a choice of files and
// a cancelled run.
TEST_F(BookletTest, ThePrintedPagesAreTheBookletsOfAllOrOfTheFilesChosen) {
    const auto written = dir_ / "booklet.pdf";
    ASSERT_TRUE(review_->writeBooklet(written, {}, nativeFileSystem()));
    const Result<report::PreparedReport> pages = review_->bookletPages({});
    ASSERT_TRUE(pages);
    // One contents page and three experts.
    ASSERT_EQ(pages.value().pages.size(), 4u);
    const auto printed = dir_ / "printed.pdf";
    ASSERT_TRUE(report::savePdf(pages.value(), printed, nativeFileSystem()));
    for (int page = 1; page <= 4; ++page) {
        EXPECT_EQ(pdfPageText(printed, page), pdfPageText(written, page)) << "page " << page;
    }

    // Chosen files in the order given; the unreadable one has no page.
    std::vector<std::int64_t> ids;
    const std::vector<FileRow> all = review_->rows(review_->ids({}).value()).value();
    // The names form the outer loop, so ids follows this order, 3, 4, 1, and not the order of the
    // rows. That lets the test tell the chosen order from the store's own.
    for (const char* name : {"3.si", "4.si", "1.si"}) {
        for (const FileRow& row : all) {
            if (row.path.endsWith(QString::fromUtf8(name))) {
                ids.push_back(row.id);
            }
        }
    }
    // The unreadable file has an id too, so it can be chosen; it drops out only when the pages are
    // made.
    ASSERT_EQ(ids.size(), 3u);
    Selection chosen;
    chosen.ids = ids;
    const Result<report::PreparedReport> two = review_->bookletPages(chosen);
    ASSERT_TRUE(two);
    // Three ids were chosen but 4.si gives no page: contents, 3.si and 1.si.
    ASSERT_EQ(two.value().pages.size(), 3u);
    const auto twoPdf = dir_ / "two.pdf";
    ASSERT_TRUE(report::savePdf(two.value(), twoPdf, nativeFileSystem()));
    // Here '.' must cross line breaks, because the pattern spans two contents lines: 丙工 with page
    // 2 has to come before 甲工 with page 3.
    EXPECT_TRUE(pdfPageText(twoPdf, 1).contains(QRegularExpression(
        u"丙工.*\\s2\\s*\\n.*甲工.*\\s3"_s, QRegularExpression::DotMatchesEverythingOption)))
        << pdfPageText(twoPdf, 1).toStdString();
    EXPECT_TRUE(pdfPageText(twoPdf, 2).contains(u"工作单位丙"_s));
    EXPECT_TRUE(pdfPageText(twoPdf, 3).contains(u"工作单位甲"_s));

    // Cancelled after the first expert: no pages.
    const Result<report::PreparedReport> cancelled =
        review_->bookletPages({}, [](int, int) { return false; });
    // Cancelling is no error: the result succeeds and holds no pages, so a caller has to look at
    // the pages to tell a cancelled run from a finished one.
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelled.value().pages.empty());
}

TEST_F(BookletTest, PassingOnlyAndNothingToPrint) {
    const auto pdf = dir_ / "passing.pdf";
    Selection passing;
    passing.passingOnly = true;
    ASSERT_TRUE(review_->writeBooklet(pdf, passing, nativeFileSystem()));
    EXPECT_EQ(pdfPageCount(pdf), 3);
    // Pages are numbered after the choice is made: without 乙工, 丙工 moves from page 4 to page 3.
    EXPECT_EQ(pdfBookmarks(pdf), (QStringList{u"2 甲工"_s, u"3 丙工"_s}));

    TempDir empty;
    const std::unique_ptr<Review> none =
        Review::open(QString::fromStdString((empty / "panel.sqlite").string()), Review::Access::Write)
            .value();
    const Result<> written = none->writeBooklet(empty / "none.pdf", {}, nativeFileSystem());
    // With no expert to print the call fails, and it must not leave a file behind.
    EXPECT_FALSE(written);
    EXPECT_FALSE(std::filesystem::exists(empty / "none.pdf"));
}

}  // namespace
}  // namespace qelvane::panel
