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

TEST(LargeInput, A200MegabyteFileOfRandomBytesFillsTheFormOrFails) {
    TempDir dir;
    std::mt19937_64 rng(7);
    std::string bytes(200 * kMegabyte, '\0');
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word = rng() | 0x0101010101010101u;  // no zero byte, so the whole file counts
        std::memcpy(bytes.data() + i, &word, 8);
    }
    const auto path = dir / "random.si";
    testing::writeFile(path, bytes);
    Form form;
    ScriptedUi ui(&form);
    const std::string outcome = importFile(form, ui, path);
    if (outcome.empty()) {
        EXPECT_EQ(form.currentFileName, path);
    } else {
        EXPECT_EQ(outcome, "导入失败。");
        EXPECT_TRUE(form.currentFileName.empty());
    }
    EXPECT_GT(form.text(idx::Memo1).size(), 190 * kMegabyte) << "the memo took the bulk of the lines";
}

}  // namespace
}  // namespace qelvane
