/*
 * Exports experts as CSV and XLSX and checks the files through a separate Python reader, so the
 * writers are not judged by their own code. The fixture takes three data files of two experts into
 * a SQLite store and marks one file as approved with a note. A test then exports through the
 * review layer, reads the table back and looks up rows by the start of the name. Form fields are
 * found by their stored position, and the review columns follow after the last stored field.
 */
#include "panel/review/ExpertTable.h"
#include "panel/review/Review.h"
#include "panel/store/Store.h"

#include "panel/Fields.h"
#include "panel/Table.h"
#include "panel/review/Intake.h"
#include "panel/tests/Samples.h"
#include "testing/TempDir.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/time.h>

namespace qelvane::panel {
namespace {

using namespace Qt::StringLiterals;
using qelvane::testing::readFile;
using qelvane::testing::TempDir;
using qelvane::testing::writeFile;

// What the Python reader printed: facts is its first line, about the file as a whole, and rows
// holds the decoded cells with the header as row 0.
struct ReadBack {
    std::string facts;
    std::vector<std::vector<std::string>> rows;
};

// The table as the spreadsheet reader of read_table.py sees it.
ReadBack readBack(const std::filesystem::path& table) {
    // Each output line after the first is a row, its cells in hex and separated by spaces, so a
    // cell may itself hold spaces or line breaks. A lone "-" is an empty cell: "61 - 62" becomes
    // "a", "" and "b".
    QProcess reader;
    reader.start(u"/usr/bin/python3"_s,
                 {QStringLiteral(QELVANE_READ_TABLE), QString::fromStdString(table.string())});
    // These are EXPECT and not ASSERT because ASSERT returns without a value, which a function
    // returning a ReadBack cannot do.
    EXPECT_TRUE(reader.waitForFinished(60000));
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    ReadBack result;
    const QList<QByteArray> lines = reader.readAllStandardOutput().split('\n');
    result.facts = lines.value(0).toStdString();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Output ending in a line break leaves an empty last piece after the split, which is not a
        // row.
        if (lines[i].isEmpty()) {
            continue;
        }
        std::vector<std::string> cells;
        for (const QByteArray& cell : lines[i].split(' ')) {
            cells.push_back(cell == "-" ? std::string() : QByteArray::fromHex(cell).toStdString());
        }
        result.rows.push_back(cells);
    }
    return result;
}

// Turns a form field's index into its table column; this works because the table starts with the
// stored fields in their stored order.
std::size_t column(int index) {
    return static_cast<std::size_t>(storedPosition(index));
}

// Fixture with a filled store. Tests may add more data files to the folder and run the intake
// again before exporting.
class TableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The first expert's fields hold texts that a spreadsheet would run; the second sent twice.
        writeFile(dir_ / "formulas.si", testing::sampleFile([](Form& f) {
                      // Together these five values cover the leading characters =, @, -, + and
                      // tab.
                      f.setText(idx::edit1, Text("=1+2"));
                      f.setText(idx::edit3, Text("@SUM(A1)"));
                      f.setText(idx::edit5, Text("-2+3"));
                      f.setText(idx::edit27, Text("+cmd|' /C calc'!A0"));
                      f.setText(idx::edit24, Text("\tTAB"));
                  }));
        writeFile(dir_ / "old.si",
                  testing::sampleFile([](Form& f) { f.setText(idx::edit4, gbk("旧单位")); }));
        writeFile(dir_ / "new.si", testing::sampleFile([](Form& f) {
                      // Quotes here and a line break in the memo make the CSV writer quote its
                      // cells, and the wide comma must not be taken for a separator.
                      f.setText(idx::edit4, gbk("新单位，\"某\"中心"));
                      f.setText(idx::Memo1, checktest::memoCounting(120) + Text("\r\n") + gbk("第二行"));
                  }));
        // Sets old.si back to a fixed time in the past, so that new.si, just written, is clearly
        // the later file. This has to come before the intake, which would otherwise see two nearly
        // equal times.
        const timeval older[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
        ASSERT_EQ(::utimes((dir_ / "old.si").c_str(), older), 0);
        store_ = Store::open(QString::fromStdString((dir_ / "panel.sqlite").string()));
        (void)Intake(*store_).addFiles({dir_.path()}).value();
        RowQuery all;
        for (const FileRow& row : store_->rows(all)) {
            // Only the later file gets the status and the note. The note starts with "=", so the
            // column typed by a reviewer is tested for formulas as well as the form's fields.
            if (row.path.endsWith(u"new.si"_s)) {
                store_->setStatus(row.id, ReviewStatus::Approved);
                store_->setNote(row.id, u"=HYPERLINK(\"http://x\")"_s);
            }
        }
    }

    // The table as the review layer writes it for every expert.
    Result<> exportTable(const std::filesystem::path& path) {
        // Opens a second, read-only view of the store while store_ stays open. A failure to open
        // comes back as the result, just like a failure to write.
        Result<std::unique_ptr<Review>> review =
            Review::open(QString::fromStdString((dir_ / "panel.sqlite").string()), Review::Access::Read);
        return review ? review.value()->writeTable(path, {}, nativeFileSystem()) : Result<>(review.error());
    }

    // ASSERT leaves only this helper, so after a failed export the calling test still runs on,
    // with the failure recorded.
    void write(const std::filesystem::path& path) {
        const Result<> written = exportTable(path);
        ASSERT_TRUE(written) << toUtf8(written.error().message());
    }

    // Finds the first row whose name starts with the prefix. The reference points into the table
    // passed in, which must outlive it.
    const std::vector<std::string>& rowOfName(const ReadBack& table, const std::string& prefix) {
        for (const auto& row : table.rows) {
            if (row[column(idx::edit1)].rfind(prefix, 0) == 0) {
                return row;
            }
        }
        static const std::vector<std::string> none;
        ADD_FAILURE() << "no row for " << prefix;
        return none;
    }

    TempDir dir_;
    // Declared after dir_ and so destroyed before it, which closes the store ahead of the folder
    // it lies in.
    std::unique_ptr<Store> store_;
};

TEST_F(TableTest, CsvReadsBackWithFormulasDefused) {
    write(dir_ / "experts.csv");
    const ReadBack table = readBack(dir_ / "experts.csv");
    EXPECT_EQ(table.facts, "bom=1");
    // Three files give two data rows, because the two files of one expert share a row.
    ASSERT_EQ(table.rows.size(), 3u);  // the header and one row per expert
    EXPECT_EQ(table.rows[0], tableHeader());
    const auto& formulas = rowOfName(table, "'=");
    // In CSV a leading apostrophe marks the text as no formula; the rest of the value is
    // unchanged.
    EXPECT_EQ(formulas[column(idx::edit1)], "'=1+2");
    EXPECT_EQ(formulas[column(idx::edit3)], "'@SUM(A1)");
    EXPECT_EQ(formulas[column(idx::edit5)], "'-2+3");
    EXPECT_EQ(formulas[column(idx::edit27)], "'+cmd|' /C calc'!A0");
    EXPECT_EQ(formulas[column(idx::edit24)], "'\tTAB");
    const auto& newest = rowOfName(table, "张三");
    EXPECT_EQ(newest[column(idx::edit4)], "新单位，\"某\"中心");
    // CSV keeps the memo's CR LF as it was sent, while the XLSX test below expects LF alone.
    EXPECT_EQ(newest[column(idx::Memo1)], toUtf8(checktest::memoCounting(120)) + "\r\n第二行");
    // Offsets from here: 0 the file's path, 1 the check's verdict, 2 the faults, 3 the review
    // status, 4 the note, 5 the number of files from this expert.
    const std::size_t extra = storedFields().size();
    EXPECT_NE(newest[extra].find("new.si"), std::string::npos);
    EXPECT_EQ(newest[extra + 1], "通过");
    EXPECT_EQ(newest[extra + 3], "通过");
    EXPECT_EQ(newest[extra + 4], "'=HYPERLINK(\"http://x\")");
    EXPECT_EQ(newest[extra + 5], "2");
}

TEST_F(TableTest, XlsxHasFrozenHeaderFilterFittingWidthsAndOnlyTextCells) {
    write(dir_ / "experts.xlsx");
    const ReadBack table = readBack(dir_ / "experts.xlsx");
    ASSERT_EQ(table.rows.size(), 3u);
    EXPECT_EQ(table.rows[0], tableHeader());
    // The filter spans the header and both experts in rows 1 to 3, and columns A to AM, which is
    // 26 + 13 = 39 columns.
    EXPECT_EQ(table.facts.rfind("freeze=A2 filter=A1:AM3 formulas=0 text=1 widths=", 0), 0u) << table.facts;
    // The employer's column fits its longest text, 新单位，"某"中心: 7 wide characters and 2 quotes.
    const QStringList widths =
        QString::fromStdString(table.facts.substr(table.facts.rfind('=') + 1)).split(u',');
    // With a wide character counted as two, the text needs 7 * 2 + 2 = 16. The upper bound on the
    // next line shows that widths are set per column, not at one large size for all.
    EXPECT_GE(widths.value(static_cast<qsizetype>(column(idx::edit4))).toDouble(), 16.0);
    EXPECT_LT(widths.value(static_cast<qsizetype>(column(idx::comboBox1))).toDouble(), 12.0);
    // Formula-like texts stay exactly as written, as text cells.
    const auto& formulas = rowOfName(table, "=");
    EXPECT_EQ(formulas[column(idx::edit1)], "=1+2");
    EXPECT_EQ(formulas[column(idx::edit27)], "+cmd|' /C calc'!A0");
    EXPECT_EQ(rowOfName(table, "张三")[storedFields().size() + 4], "=HYPERLINK(\"http://x\")");
}

TEST_F(TableTest, XlsxCellsBreakLinesWithLfAloneAndCutOverlongTextsWithAMark) {
    // A lone CR in the first fault's message, CR LF in the memos, one memo over a cell's length.
    writeFile(dir_ / "late.si", testing::sampleFile([](Form& f) {
                  f.setText(idx::edit1, gbk("李四"));
                  // A date in this form fails the check, and the message of that fault contains
                  // the lone CR.
                  f.setText(idx::edit2, Text("1975-06"));
                  f.setText(idx::edit26, Text("13900000002"));
              }));
    Text longMemo;
    // The memo has 500 lines of 79 characters. Even with each break counted as one it comes to 500
    // * 79 + 499 = 39,999, over the 32,767 that an Excel cell can hold.
    for (int line = 0; line < 500; ++line) {
        longMemo += Text((line > 0 ? "\r\n" : "") + std::string(79, 'a'));
    }
    writeFile(dir_ / "long.si", testing::sampleFile([&](Form& f) {
                  f.setText(idx::edit1, gbk("王五"));
                  f.setText(idx::edit26, Text("13900000003"));
                  f.setText(idx::Memo1, longMemo);
              }));
    ASSERT_TRUE(Intake(*store_).addFiles({dir_.path()}));
    write(dir_ / "experts.xlsx");
    const ReadBack table = readBack(dir_ / "experts.xlsx");
    for (const auto& row : table.rows) {
        for (const std::string& cell : row) {
            EXPECT_EQ(cell.find('\r'), std::string::npos) << cell.substr(0, 80);
            // These bytes are U+FFFD in UTF-8, the sign put in place of text that could not be
            // decoded.
            EXPECT_EQ(cell.find("\xEF\xBF\xBD"), std::string::npos) << cell.substr(0, 80);
        }
    }
    std::string memo = toUtf8(checktest::memoCounting(120)) + "\r\n第二行";
    // Builds the expected memo by dropping each CR. After an erase the next character moves to the
    // same position, so the search goes on from there.
    for (std::size_t cr = memo.find('\r'); cr != std::string::npos; cr = memo.find('\r', cr)) {
        memo.erase(cr, 1);
    }
    EXPECT_EQ(rowOfName(table, "张三")[column(idx::Memo1)], memo);
    const std::string& fault = rowOfName(table, "李四")[storedFields().size() + 2];
    EXPECT_NE(fault.find("。\n格式应如"), std::string::npos) << fault;
    // 32,000 characters of the memo (a line break is one), then the mark.
    const std::string& cut = rowOfName(table, "王五")[column(idx::Memo1)];
    std::string expected;
    // 400 lines of 79 characters and a break make 400 * 80 = 32,000, so the cut falls right after
    // a line break and the mark starts a line of its own.
    for (int line = 0; line < 400; ++line) {
        expected += std::string(79, 'a') + "\n";
    }
    EXPECT_EQ(cut, expected + "…（已截断）");
}

// An unknown extension yields no writer at all, while a missing folder makes the export fail
// without creating the file.
TEST_F(TableTest, UnknownExtensionAndUnwritablePlaceAreRefused) {
    EXPECT_EQ(tableWriterFor(dir_ / "experts.ods", nativeFileSystem()), nullptr);
    for (const char* name : {"missing/experts.csv", "missing/experts.xlsx"}) {
        SCOPED_TRACE(name);
        const Result<> written = exportTable(dir_ / name);
        EXPECT_FALSE(written);
        EXPECT_FALSE(std::filesystem::exists(dir_ / name));
    }
    // An SQLite database begins with these 15 characters, so the refused exports have not
    // overwritten the store beside them.
    EXPECT_EQ(readFile(dir_ / "panel.sqlite").substr(0, 15), "SQLite format 3");
}

}  // namespace
}  // namespace qelvane::panel
