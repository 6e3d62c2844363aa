#include "report/Build.h"
#include "report/PreparedFile.h"
#include "report/Template.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace qelvane::report {
namespace {

PreparedReport sampleReport() {
    Form form;
    form.setText(idx::edit1, gbk("张三"));
    form.setText(idx::Memo1, gbk("成就\r\n第二行"));
    form.setItemIndex(idx::comboBox8, 1);
    Report report = loadTemplate();
    buildReport(report, form);
    return prepareReport(report).value();
}

ReadError errorOf(const std::string& bytes) {
    const auto result = readPreparedReport(bytes);
    EXPECT_TRUE(std::holds_alternative<ReadError>(result));
    return std::holds_alternative<ReadError>(result) ? std::get<ReadError>(result) : ReadError::NotAReport;
}

// Offset of the first object's alignment: magic, version, title, page count, page sizes, object count,
// the object's name and bounds.
std::size_t alignmentOffset(const PreparedReport& report) {
    return 8 + 2 + 4 + report.title.size() + 4 + 8 + 4 + 4 + report.pages[0].objects[0].name.size() + 16;
}

TEST(PreparedFile, RoundTripsAPreparedReport) {
    const PreparedReport report = sampleReport();
    const auto read = readPreparedReport(writePreparedReport(report));
    ASSERT_TRUE(std::holds_alternative<PreparedReport>(read));
    EXPECT_EQ(std::get<PreparedReport>(read), report);
}

TEST(PreparedFile, RejectsDamagedFilesWithTheReason) {
    const PreparedReport report = sampleReport();
    const std::string good = writePreparedReport(report);
    auto patched = [&](std::size_t at, std::string_view bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    const std::size_t alignment = alignmentOffset(report);
    struct Case {
        const char* name;
        std::string bytes;
        ReadError error;
    } cases[] = {
        {"empty", "", ReadError::NotAReport},
        {"another file", "%PDF-1.4\n", ReadError::NotAReport},
        {"a later version", patched(8, std::string("\x02\x00", 2)), ReadError::NewerVersion},
        {"version 0", patched(8, std::string("\x00\x00", 2)), ReadError::Corrupt},
        {"bytes after the end", good + "x", ReadError::Corrupt},
        {"title longer than the file", patched(10, "\xFF\xFF\xFF\x7F"), ReadError::Truncated},
        {"more pages than the file holds", patched(14 + report.title.size(), "\xFF\xFF\xFF\xFF"),
         ReadError::Truncated},
        {"no pages", good.substr(0, 14 + report.title.size()) + std::string(4, '\0'), ReadError::Corrupt},
        {"alignment out of range", patched(alignment, std::string("\x63\x00\x00\x00", 4)),
         ReadError::Corrupt},
        {"frame width not a number",
         patched(alignment + 8, std::string("\x00\x00\x00\x00\x00\x00\xF8\x7F", 8)), ReadError::Corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOf(c.bytes), c.error);
    }
}

TEST(PreparedFile, RefusesMorePagesThanTheLimit) {
    PreparedReport report = sampleReport();
    report.pages.resize(kMaxPreparedPages);
    const auto atLimit = readPreparedReport(writePreparedReport(report));
    ASSERT_TRUE(std::holds_alternative<PreparedReport>(atLimit));
    EXPECT_EQ(std::get<PreparedReport>(atLimit).pages.size(), kMaxPreparedPages);

    report.pages.resize(kMaxPreparedPages + 1);
    EXPECT_EQ(errorOf(writePreparedReport(report)), ReadError::TooManyPages);
}

TEST(PreparedFile, EveryShortenedFileIsTruncated) {
    const std::string good = writePreparedReport(sampleReport());
    for (std::size_t length = 8; length < good.size(); ++length) {
        ASSERT_EQ(errorOf(good.substr(0, length)), ReadError::Truncated) << length;
    }
}

TEST(PreparedFile, RandomDamageNeverCrashes) {
    const std::string good = writePreparedReport(sampleReport());
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> position(8, good.size() - 1);
    std::uniform_int_distribution<int> value(0, 255);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes = good;
        for (int n = 0; n < 4; ++n) {
            bytes[position(random)] = static_cast<char>(value(random));
        }
        const auto result = readPreparedReport(bytes);
        if (const auto* read = std::get_if<PreparedReport>(&result)) {
            EXPECT_FALSE(read->pages.empty());
        }
    }
}

}  // namespace
}  // namespace qelvane::report
