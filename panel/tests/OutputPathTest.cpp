/*
 * Exercises checkOutputPath inside a temporary folder that holds a store file and several links
 * leading to it. One test demands refusal when the output would land on the store or a companion
 * file, the other ties each output kind to its file extensions. Refusals are judged by their
 * message as well as by the failure, so a path turned down for the wrong reason does not pass.
 */
#include "panel/OutputPath.h"

#include "testing/TempDir.h"

#include <gtest/gtest.h>

namespace qelvane::panel {
namespace {

namespace fs = std::filesystem;
using qelvane::testing::TempDir;
using qelvane::testing::writeFile;

class OutputPathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir_ / "real");
        writeFile(dir_ / "real" / "s.sqlite", "SQLite format 3");
        // The -shm and -journal companions are not created, so they must be recognised with no
        // existing file to compare.
        writeFile(dir_ / "real" / "s.sqlite-wal", "");
        fs::create_directory_symlink(dir_ / "real", dir_ / "linked");
        fs::create_symlink(dir_ / "real" / "s.sqlite", dir_ / "link.csv");
        // A relative link target is resolved from the link's own folder, here dir_, not from the
        // working directory.
        fs::create_symlink("real/s.sqlite-wal", dir_ / "relative.xlsx");
        // The target does not exist, so this link can only be recognised by the path it names.
        fs::create_symlink(dir_ / "real" / "s.sqlite-shm", dir_ / "dangling.pdf");
        fs::create_symlink(dir_ / "link.csv", dir_ / "chain.pdf");
        // A hard link stores no target path; only the identity of the file shows that it is the
        // store.
        fs::create_hard_link(dir_ / "real" / "s.sqlite", dir_ / "hard.pdf");
    }
    std::string store() const { return (dir_ / "real" / "s.sqlite").string(); }
    TempDir dir_;
};

TEST_F(OutputPathTest, TheStoreAndItsCompanionsAreRefusedThroughAnyPath) {
    struct Case {
        fs::path output;
        OutputKind kind;
    };
    const Case cases[] = {
        {"real/s.sqlite", OutputKind::Table},
        {"real/s.sqlite", OutputKind::Booklet},
        {"real/s.sqlite-wal", OutputKind::Table},
        {"real/s.sqlite-shm", OutputKind::Booklet},
        {"real/s.sqlite-journal", OutputKind::Table},
        {"linked/s.sqlite", OutputKind::Table},
        {"real/../linked/s.sqlite-wal", OutputKind::Booklet},
        {"link.csv", OutputKind::Table},
        {"relative.xlsx", OutputKind::Table},
        {"dangling.pdf", OutputKind::Booklet},
        {"chain.pdf", OutputKind::Booklet},
        {"hard.pdf", OutputKind::Booklet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output.string());
        const Result<> checked = checkOutputPath(dir_ / c.output, c.kind, store());
        ASSERT_FALSE(checked);
        // A table named real/s.sqlite also has an unusable extension, so the message proves that
        // the store rule answered first.
        EXPECT_NE(toUtf8(checked.error().message()).find("评审库本身"), std::string::npos);
    }
    // The store named through the linked folder: the same files.
    EXPECT_FALSE(checkOutputPath(dir_ / "real" / "s.sqlite-shm", OutputKind::Booklet,
                                 (dir_ / "linked" / "s.sqlite").string()));
}

TEST_F(OutputPathTest, EachKindTakesItsOwnExtensionOnly) {
    struct Case {
        const char* name;
        OutputKind kind;
        bool usable;
    };
    // Upper case is accepted and only the last extension counts. A bare .pdf has none, since
    // std::filesystem takes a name whose only dot is the leading one as all stem.
    const Case cases[] = {
        {"专家.xlsx", OutputKind::Table, true},  {"专家.CSV", OutputKind::Table, true},
        {"名册.pdf", OutputKind::Booklet, true}, {"名册.PDF", OutputKind::Booklet, true},
        {"名册", OutputKind::Booklet, false},    {"名册.pdf.txt", OutputKind::Booklet, false},
        {"专家.ods", OutputKind::Table, false},  {"专家", OutputKind::Table, false},
        {"名册.pdf", OutputKind::Table, false},  {"专家.csv", OutputKind::Booklet, false},
        {".pdf", OutputKind::Booklet, false},    {"real/s2.sqlite", OutputKind::Table, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<> checked = checkOutputPath(dir_ / c.name, c.kind, store());
        EXPECT_EQ(checked.ok(), c.usable);
        if (!checked) {
            const std::string message = toUtf8(checked.error().message());
            EXPECT_NE(message.find(c.kind == OutputKind::Table ? ".xlsx 或 .csv" : ".pdf"), std::string::npos)
                << message;
        }
    }
    // A server's store has no file to hit.
    EXPECT_TRUE(checkOutputPath(dir_ / "real" / "s.sqlite.csv", OutputKind::Table, "postgresql://a@/b"));
    EXPECT_TRUE(checkOutputPath(dir_ / "专家.csv", OutputKind::Table, "postgresql://a@/b"));
}

}  // namespace
}  // namespace qelvane::panel
