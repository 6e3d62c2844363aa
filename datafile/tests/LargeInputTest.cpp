// Very large files, made at test time: the reading either fills the form or reports "导入失败。".

#include "datafile/DataFile.h"
#include "datafile/FileCommands.h"
#include "testing/Samples.h"
#include "testing/ScriptedUi.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace qelvane {
namespace {

using testing::BoxKind;
using testing::ScriptedUi;
using testing::TempDir;

constexpr std::size_t kMegabyte = 1024 * 1024;

std::string importFile(Form& form, ScriptedUi& ui, const std::filesystem::path& path) {
    importPath(form, ui, path, FileServices{nativeFileSystem(), [] { return TimeOfDay{}; }});
    return ui.boxes.empty() ? std::string() : toUtf8(ui.boxes.back().text);
}

TEST(LargeInput, AFileOf200MegabytesWithAHugeMemoIsReadWhole) {
    TempDir dir;
    std::string memo;
    const std::string line = gbk("主持完成重点攻关项目，发表论文若干篇。").bytes() + std::string(60, 'x');
    while (memo.size() < 200 * kMegabyte) {
        memo += line;
        memo += "\r\n";
    }
    memo += line;
    Form written = testing::filledForm({}, true);
    written.setText(idx::Memo1, Text(memo));
    const auto path = dir / "large.si";
    testing::writeFile(path, outputText(written));

    Form form;
    ScriptedUi ui(&form);
    EXPECT_EQ(importFile(form, ui, path), "");
    EXPECT_EQ(form.text(idx::Memo1).size(), memo.size());
    EXPECT_TRUE(form.text(idx::Memo1) == written.text(idx::Memo1));
    EXPECT_EQ(form.text(idx::ComboBox9), gbk("浙江"));
    EXPECT_TRUE(form.formLocked);
    EXPECT_EQ(form.currentFileName, path);
}

TEST(LargeInput, AFileOfOne50MegabyteLineFailsAfterTheFirstField) {
    TempDir dir;
    const auto path = dir / "one-line.si";
    testing::writeFile(path, std::string(50 * kMegabyte, 'A'));
    Form form;
    ScriptedUi ui(&form);
    EXPECT_EQ(importFile(form, ui, path), "导入失败。");
    EXPECT_EQ(form.text(idx::edit1).size(), 50 * kMegabyte);
    EXPECT_EQ(form.control(idx::comboBox1).itemIndex, -1);
    EXPECT_EQ(form.caption(), gbk("Qelvane"));
}

// A file over the limit (here 1 GB that takes no room on the disk) is refused before it is read.
TEST(LargeInput, AFileOverTheLimitIsRefusedUnread) {
    TempDir dir;
    const auto path = dir / "sparse.si";
    testing::writeFile(path, "");
    std::filesystem::resize_file(path, std::uintmax_t{1} << 30);
    Form form = testing::filledForm({"成就"}, false);
    const std::string before = outputText(form);
    ScriptedUi ui(&form);
    EXPECT_EQ(importFile(form, ui, path), "导入失败。");
    EXPECT_EQ(outputText(form), before);
}

// Random bytes hold a line break every 128 bytes or so. The reading puts line after line into the
// controls, the memo taking all but 34 of them, and then fails: the line before the last is no lock
// flag. The lines are split here on their own, by the file's rules.
TEST(LargeInput, A200MegabyteFileOfRandomBytesFillsTheControlsLineByLineAndFails) {
    TempDir dir;
    std::mt19937_64 rng(7);
    std::string bytes(200 * kMegabyte, '\0');
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word = rng() | 0x0101010101010101u;  // no zero byte, so the whole file counts
        std::memcpy(bytes.data() + i, &word, 8);
    }
    const auto path = dir / "random.si";
    testing::writeFile(path, bytes);

    // CR LF, a lone CR or a lone LF ends a line.
    std::vector<std::string_view> lines;
    const std::string_view all(bytes);
    std::size_t start = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i] == '\r' || all[i] == '\n') {
            lines.push_back(all.substr(start, i - start));
            i += all[i] == '\r' && i + 1 < all.size() && all[i + 1] == '\n' ? 1 : 0;
            start = i + 1;
        }
    }
    if (start < all.size()) {
        lines.push_back(all.substr(start));
    }
    ASSERT_GT(lines.size(), 1000u);

    Form form;
    ScriptedUi ui(&form);
    EXPECT_EQ(importFile(form, ui, path), "导入失败。");
    std::size_t line = 0;
    for (int index = 1; index < form.count(); ++index) {
        SCOPED_TRACE(form.control(index).name);
        switch (form.kind(index)) {
            case Kind::TextField:
                ASSERT_TRUE(form.control(index).text.bytes() == lines[line++]);
                break;
            case Kind::DropDown:
                EXPECT_EQ(form.control(index).itemIndex, -1) << "no item is random bytes";
                ++line;
                break;
            case Kind::Memo: {
                const std::string& memo = form.control(index).text.bytes();
                std::size_t at = 0;
                for (const std::size_t end = lines.size() - 34 + line; line < end; ++line) {
                    if (at > 0) {
                        ASSERT_EQ(memo.compare(at, 2, "\r\n"), 0);
                        at += 2;
                    }
                    ASSERT_EQ(memo.compare(at, lines[line].size(), lines[line]), 0) << "memo line " << line;
                    at += lines[line].size();
                }
                EXPECT_EQ(at, memo.size());
                break;
            }
            case Kind::LabelFrame:
            case Kind::CheckList:
            case Kind::Button:
                break;
        }
    }
    EXPECT_EQ(line, lines.size() - 2) << "the flag and the version line are left";
    // What was read is not the file that was there before: saving asks for a name.
    EXPECT_TRUE(form.currentFileName.empty());
    EXPECT_EQ(form.caption(), gbk("Qelvane"));
    EXPECT_FALSE(form.formLocked);
}

}  // namespace
}  // namespace qelvane
