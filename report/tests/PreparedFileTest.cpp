/*
 * Checks that a prepared report survives being written to bytes and read back, and that the reader
 * refuses damaged bytes with the fitting message. The tests take a good file from
 * writePreparedReport, change or shorten it, and hand it to readPreparedReport. Places to patch
 * are worked out from the file's layout, so a change of the format has to be followed in
 * alignmentOffset and in the offsets of the damage cases.
 */
#include "report/Build.h"
#include "report/PreparedFile.h"
#include "report/Template.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace qelvane::report {
namespace {

// Most fields stay empty, so the file holds texts of length zero as well as filled ones.
PreparedReport sampleReport() {
    Form form;
    form.setText(idx::edit1, gbk("张三"));
    form.setText(idx::Memo1, gbk("成就\r\n第二行"));
    form.setItemIndex(idx::comboBox8, 1);
    Report report = loadTemplate();
    buildReport(report, form);
    return prepareReport(report).value();
}

// The reasons the reader gives.
constexpr const char* kNotAReport = "这不是报表文件。";
constexpr const char* kNewerVersion = "这个报表文件由较新版本的程序保存，本程序无法打开。";
constexpr const char* kTruncated = "报表文件不完整，可能没有保存完。";
constexpr const char* kCorrupt = "报表文件已损坏。";

// A file that is read gives a text unlike any of the reasons, so damage that is wrongly accepted
// shows up as a plain mismatch.
std::string errorOf(const std::string& bytes) {
    const Result<PreparedReport> result = readPreparedReport(bytes);
    return result ? std::string("read without error") : toUtf8(result.error().message());
}

// Offset of the first object's alignment: magic, version, title, page count, page sizes, object count,
// the object's name and bounds.
std::size_t alignmentOffset(const PreparedReport& report) {
    // Each text is a 4-byte length followed by its bytes, which is why a 4 stands before both
    // sizes. The 8 in the middle is the page's width and height, and the 16 is the four numbers of
    // the bounds.
    return 8 + 2 + 4 + report.title.size() + 4 + 8 + 4 + 4 + report.pages[0].objects[0].name.size() + 16;
}

TEST(PreparedFile, RoundTripsAPreparedReport) {
    const PreparedReport report = sampleReport();
    const Result<PreparedReport> read = readPreparedReport(writePreparedReport(report));
    ASSERT_TRUE(read);
    EXPECT_EQ(read.value(), report);
}

TEST(PreparedFile, RejectsDamagedFilesWithTheReason) {
    const PreparedReport report = sampleReport();
    const std::string good = writePreparedReport(report);
    // Works on a copy and overwrites as many bytes as it is given, so the file keeps its length
    // and later offsets stay right.
    auto patched = [&](std::size_t at, std::string_view bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    const std::size_t alignment = alignmentOffset(report);
    // Numbers are stored low byte first, so the bytes 02 00 are version 2. Patches with zero bytes
    // give their length, because a plain literal would end at the first zero. The frame width
    // starts 8 bytes after the alignment, and the bytes put there form a NaN.
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"empty", "", kNotAReport},
        {"another file", "%PDF-1.4\n", kNotAReport},
        {"a later version", patched(8, std::string("\x02\x00", 2)), kNewerVersion},
        {"version 0", patched(8, std::string("\x00\x00", 2)), kCorrupt},
        {"bytes after the end", good + "x", kCorrupt},
        {"title longer than the file", patched(10, "\xFF\xFF\xFF\x7F"), kTruncated},
        {"more pages than the file holds", patched(14 + report.title.size(), "\xFF\xFF\xFF\xFF"), kTruncated},
        {"no pages", good.substr(0, 14 + report.title.size()) + std::string(4, '\0'), kCorrupt},
        {"alignment out of range", patched(alignment, std::string("\x63\x00\x00\x00", 4)), kCorrupt},
        {"frame width not a number",
         patched(alignment + 8, std::string("\x00\x00\x00\x00\x00\x00\xF8\x7F", 8)), kCorrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOf(c.bytes), c.error);
    }
}

TEST(PreparedFile, RefusesMorePagesThanTheLimit) {
    PreparedReport report = sampleReport();
    // The added pages are empty, which keeps a file of thousands of pages small.
    report.pages.resize(kMaxPreparedPages);
    const Result<PreparedReport> atLimit = readPreparedReport(writePreparedReport(report));
    ASSERT_TRUE(atLimit);
    EXPECT_EQ(atLimit.value().pages.size(), kMaxPreparedPages);

    report.pages.resize(kMaxPreparedPages + 1);
    EXPECT_EQ(errorOf(writePreparedReport(report)), "报表文件的页数太多（超过 5000 页），本程序无法打开。");
}

TEST(PreparedFile, EveryShortenedFileIsTruncated) {
    const std::string good = writePreparedReport(sampleReport());
    // Starts at 8, where the magic is complete; an empty file, for one, is refused as not being a
    // report at all.
    for (std::size_t length = 8; length < good.size(); ++length) {
        ASSERT_EQ(errorOf(good.substr(0, length)), kTruncated) << length;
    }
}

// Every byte of the file carries a value the reader checks, so a damaged file is either refused or read
// as a report that is written back to exactly the same bytes: nothing is lost or taken loosely.
TEST(PreparedFile, ADamagedFileIsRefusedOrReadExactly) {
    const std::string good = writePreparedReport(sampleReport());
    std::mt19937 random(7);
    // Positions start after the 8 bytes of the magic, so the damage falls on the content behind
    // it. The fixed seed above repeats the same damage on each run of a given build.
    std::uniform_int_distribution<std::size_t> position(8, good.size() - 1);
    std::uniform_int_distribution<int> value(0, 255);
    int accepted = 0;
    for (int round = 0; round < 2000; ++round) {
        std::string bytes = good;
        for (int n = 0; n < 4; ++n) {
            bytes[position(random)] = static_cast<char>(value(random));
        }
        const Result<PreparedReport> read = readPreparedReport(bytes);
        if (read) {
            ++accepted;
            ASSERT_EQ(writePreparedReport(read.value()), bytes) << "round " << round;
        }
    }
    // Without one accepted file the comparison above would never run and the test would pass
    // without checking it.
    EXPECT_GT(accepted, 0) << "some damage lands in text, which any byte may be";
}

}  // namespace
}  // namespace qelvane::report
