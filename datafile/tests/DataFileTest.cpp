/*
 * Checks the data file's writer and reader against each other and against fixed expectations.
 * Forms go through outputText, and loadFromBytes or load reads the bytes, whole, cut short or
 * altered, into another Form whose fields, lock state, caption and file name are then compared.
 * The line numbers used rest on one layout: 30 lines before the memo, the memo's lines, two
 * drop-downs, the lock flag and the version, so a memo of n lines makes a file of 34 + n.
 */
#include "datafile/DataFile.h"
#include "testing/MemoryFileSystem.h"
#include "testing/Samples.h"
#include "testing/ScriptedUi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace qelvane {
namespace {

using testing::BoxKind;
using testing::filledForm;
using testing::MemoryFileSystem;
using testing::ScriptedUi;

// A file's lines; every line, the last one included, must end with CR LF.
std::vector<std::string> linesOf(const std::string& bytes) {
    // Only CR LF splits here, so a lone CR or LF stays inside its line: "a\nb\r\n" is one line.
    // Empty lines are kept as empty strings, since fields are found by position.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "last line without CR LF";
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line + "\r\n";
    }
    return out;
}

std::vector<std::string> memoLines(int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) {
        lines.push_back("成就第" + std::to_string(i) + "行");
    }
    return lines;
}

std::string u8(std::string_view utf8) {
    return gbk(utf8).bytes();
}

TEST(DataFileWriter, WritesEveryStoredControlInIndexOrderThenFlagAndVersion) {
    const Form form = filledForm(memoLines(3), true);
    const std::string bytes = outputText(form);

    // Thirty single lines, three memo lines, two drop-downs, flag and version: 37 in all. An empty
    // field still takes its line, because the reader goes by position and leaving one out would
    // shift every later field.
    const std::vector<std::string> expected = {u8("张三"),
                                               u8("男"),
                                               u8("1970年01月"),
                                               u8("回族"),
                                               u8("中共党员"),
                                               u8("主任"),
                                               u8("某省公安厅物证鉴定中心"),
                                               "",
                                               u8("研究员"),
                                               u8("正高"),
                                               u8("英语、日语"),
                                               u8("博士"),
                                               u8("1988年至1992年"),
                                               u8("某大学"),
                                               u8("物理学"),
                                               u8("１９９２年至１９９５年"),
                                               u8("某研究院"),
                                               u8("光学"),
                                               "",
                                               "",
                                               "",
                                               "",
                                               "",
                                               "",
                                               u8("痕迹检验"),
                                               "XXXX-XXXXXXXX",
                                               "13800000000",
                                               "zhang@example.cn",
                                               u8("法庭科学"),
                                               u8("痕迹检验技术"),
                                               u8("成就第1行"),
                                               u8("成就第2行"),
                                               u8("成就第3行"),
                                               u8("有困难"),
                                               u8("浙江"),
                                               "-1",
                                               "v3.0"};
    EXPECT_EQ(linesOf(bytes), expected);
    EXPECT_EQ(bytes, joined(expected)) << "no byte-order mark, CR LF after every line";

    Form unlocked = form;
    unlocked.formLocked = false;
    // Index 35 is the flag: 30 fields, 3 memo lines and 2 drop-downs stand before it.
    EXPECT_EQ(linesOf(outputText(unlocked)).at(35), "0");
}

// Writing to another path does not make that path the current file: the form keeps its old name
// and caption after the bytes have gone to the new one.
TEST(DataFileWriter, WritingChangesNothingInTheProgram) {
    Form form = filledForm(memoLines(1), true);
    form.currentFileName = "/数据/旧.si";
    form.setCaption(gbk("Qelvane 旧.si"));
    MemoryFileSystem files;
    ASSERT_TRUE(output(form, files, "/数据/新.si").ok());
    EXPECT_EQ(files.files.at("/数据/新.si"), outputText(form));
    EXPECT_EQ(form.currentFileName, "/数据/旧.si");
    EXPECT_EQ(form.caption(), gbk("Qelvane 旧.si"));
    EXPECT_TRUE(form.formLocked);
}

// How the memo's text spreads over the file's lines and how it reads back.
TEST(DataFileMemo, LineBreaksSurviveWritingAndReading) {
    struct Case {
        const char* written;
        const char* readBack;
        std::size_t crLfLines;  // lines of the file as the writer ended them
    };
    // The writer passes the memo's breaks through; the reader takes CR LF, a lone CR and a lone LF
    // each as one break and joins the lines by CR LF. So "a\n\rb" adds no CR LF to the file but
    // reads back as three memo lines. The expected count is 35 plus the CR LF pairs in the memo:
    // "a\r\nb\nc\r\nd\re" has two and gives 37.
    const Case cases[] = {
        {"", "", 35},
        {"a\r\nb\r\nc", "a\r\nb\r\nc", 37},
        {"a\r\n", "a\r\n", 36},
        {"\r\na", "\r\na", 36},
        {"\r\n", "\r\n", 36},
        {"\r\n\r\n\r\n", "\r\n\r\n\r\n", 38},
        {"a\rb", "a\r\nb", 35},
        {"a\nb", "a\r\nb", 35},
        {"a\n\rb", "a\r\n\r\nb", 35},
        {"a\r\nb\nc\r\nd\re", "a\r\nb\r\nc\r\nd\r\ne", 37},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.written)));
        Form form = filledForm({}, false);
        form.setText(idx::Memo1, Text(c.written));
        const std::string bytes = outputText(form);
        Form read;
        ASSERT_TRUE(loadFromBytes(read, bytes, "/m.si"));
        EXPECT_EQ(read.text(idx::Memo1), Text(c.readBack));
        // The memo's length follows from the total number of lines, so a miscount would show here
        // as a wrong choice.
        EXPECT_EQ(read.text(idx::comboBox8), gbk("有困难"));
        EXPECT_EQ(read.text(idx::ComboBox9), gbk("浙江"));
        Form again;
        ASSERT_TRUE(loadFromBytes(again, outputText(read), "/m.si"));
        EXPECT_EQ(again.text(idx::Memo1), Text(c.readBack));
        EXPECT_EQ(linesOf(bytes).size(), c.crLfLines);
        EXPECT_NE(bytes.find(c.written), std::string::npos) << "the memo is written unchanged";
    }
}

TEST(DataFileLockFlag, ReadsNumbersAndWords) {
    struct Case {
        const char* line;
        std::optional<bool> value;
    };
    // Blanks may surround a number but not a word, and a tab may not stand beside a number: " 0 "
    // is false, while " true" and "\t1" give nothing. Any value other than zero is true, including
    // "0.5" and "1e99999", which is beyond the range of a double. An exponent needs digits and so
    // does the number itself, so "1e", "e1" and "." give nothing.
    const Case cases[] = {
        {"-1", true},           {"0", false},          {"1", true},
        {" 0 ", false},         {"   -1  ", true},     {"+2", true},
        {"0.0", false},         {"0.5", true},         {".5", true},
        {"5.", true},           {"-0", false},         {"1e3", true},
        {"0E+5", false},        {"2.5e-7", true},      {"0000000000000000000000000000000000000001", true},
        {"1e99999", true},      {"true", true},        {"TRUE", true},
        {"False", false},       {"fAlSe", false},      {"1e", std::nullopt},
        {"e1", std::nullopt},   {".", std::nullopt},   {"-", std::nullopt},
        {"1 0", std::nullopt},  {"1,0", std::nullopt}, {"0x1", std::nullopt},
        {"\t1", std::nullopt},  {"1\t", std::nullopt}, {" true", std::nullopt},
        {"yes", std::nullopt},  {"", std::nullopt},    {"  ", std::nullopt},
        {"v3.0", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseLockFlag(c.line), c.value) << '"' << c.line << '"';
    }
}

// The form as it stood before a reading, so that what the reading changed shows.
Form formBeforeReading(bool locked) {
    // The old texts differ from those in the files read, and both drop-downs stand at item 0, so a
    // 0 after a reading means that the drop-down was not reached.
    Form form;
    form.setText(idx::edit1, gbk("旧名"));
    form.setText(idx::edit7, gbk("旧外语"));
    form.setText(idx::Memo1, gbk("旧成就"));
    form.setItemIndex(idx::comboBox8, 0);
    form.setItemIndex(idx::ComboBox9, 0);
    form.formLocked = locked;
    jieMianChange(form);
    form.setCaption(gbk("Qelvane old.si"));
    form.currentFileName = "/旧/old.si";
    return form;
}

std::vector<std::string> sourceLines(int memo) {
    return linesOf(outputText(filledForm(memoLines(memo), false)));
}

std::string firstLines(int memo, std::size_t count) {
    std::vector<std::string> lines = sourceLines(memo);
    // The count must not exceed the 34 + memo lines there are, as resize would add empty ones.
    lines.resize(count);
    return joined(lines);
}

std::string withFlag(const char* flag) {
    std::vector<std::string> lines = sourceLines(1);
    lines.at(33) = flag;
    return joined(lines);
}

TEST(DataFileReader, EdgeCases) {
    struct Case {
        const char* name;
        std::function<std::optional<std::string>()> file;  // nothing: there is no such file
        bool lockedBefore;
        bool fails;
        bool lockedAfter;
        const char* edit1;
        const char* edit7;
        const char* memo;
        // For both drop-downs -1 means that the line read matched no item and 0 that the old
        // choice stayed. 有困难 is item 1 here, and 浙江 is item 30 of ComboBox9.
        int comboBox8;
        int comboBox9;
    };
    const char* memo1 = "成就第1行";
    // Up to 35 lines the memo takes one line, beyond that all but 34. With 33 or 34 lines the flag
    // is not read: the reading succeeds and the lock state stays. "one line too many" has 37
    // lines, so the memo takes three, 有困难 among them; 浙江 and "0" then match no item, and "v3.0" in
    // the flag's place makes the reading fail.
    const Case cases[] = {
        {"35 lines", [] { return firstLines(1, 35); }, true, false, false, "张三", "英语、日语", memo1, 1,
         30},
        {"34 lines: no version line", [] { return firstLines(1, 34); }, true, false, true, "张三",
         "英语、日语", memo1, 1, 30},
        {"33 lines: ends after the province", [] { return firstLines(1, 33); }, true, false, true, "张三",
         "英语、日语", memo1, 1, 30},
        {"ends after the province, memo of 2", [] { return firstLines(2, 34); }, true, false, true, "张三",
         "英语、日语", memo1, -1, -1},
        {"ends after the province, memo of 3", [] { return firstLines(3, 35); }, true, true, true, "张三",
         "英语、日语", memo1, -1, -1},
        {"one line too many", [] { return firstLines(2, 36) + "\r\n"; }, false, true, false, "张三",
         "英语、日语", "成就第1行\r\n成就第2行\r\n有困难", -1, -1},
        {"last line without a break", [] { return firstLines(1, 35) + "x"; }, false, true, false, "张三",
         "英语、日语", "成就第1行\r\n有困难", -1, -1},
        {"flag 1", [] { return withFlag("1"); }, false, false, true, "张三", "英语、日语", memo1, 1, 30},
        {"flag 0 with blanks", [] { return withFlag(" 0 "); }, true, false, false, "张三", "英语、日语",
         memo1, 1, 30},
        {"flag true", [] { return withFlag("true"); }, false, false, true, "张三", "英语、日语", memo1, 1,
         30},
        {"flag yes", [] { return withFlag("yes"); }, false, true, false, "张三", "英语、日语", memo1, 1, 30},
        {"empty flag", [] { return withFlag(""); }, true, true, true, "张三", "英语、日语", memo1, 1, 30},
        {"zero byte in line 11",
         [] {
             std::string bytes = firstLines(1, 35);
             bytes.insert(bytes.find(u8("、日语")), 1, '\0');
             return bytes;
         },
         false, true, false, "张三", "英语", "旧成就", 0, 0},
        {"32 lines", [] { return firstLines(1, 32); }, false, true, false, "张三", "英语、日语", memo1, 1, 0},
        {"30 lines", [] { return firstLines(1, 30); }, false, true, false, "张三", "英语、日语", "", 0, 0},
        {"empty file", [] { return std::string(); }, true, true, true, "旧名", "旧外语", "旧成就", 0, 0},
        {"missing file", [] { return std::nullopt; }, true, true, true, "旧名", "旧外语", "旧成就", 0, 0},
    };
    const std::filesystem::path path = "/数据/新数据.si";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Form form = formBeforeReading(c.lockedBefore);
        MemoryFileSystem files;
        if (const std::optional<std::string> bytes = c.file()) {
            files.files[path] = *bytes;
        }
        ScriptedUi ui(&form);
        load(form, ui, files, path);

        if (c.fails) {
            ASSERT_EQ(ui.boxes.size(), 1u);
            EXPECT_EQ(ui.boxes[0].kind, BoxKind::Message);
            EXPECT_EQ(ui.boxes[0].text, gbk("导入失败。"));
            // A reading that put lines into the form leaves it without a file name.
            const bool untouched = std::string_view(c.edit1) == "旧名";
            // Only the empty and the missing file leave 旧名 in edit1. After the other failures the
            // old file name must go, because ButtonSaveClick writes to currentFileName without
            // asking and would put a half-read form over old.si.
            EXPECT_EQ(form.caption(), gbk(untouched ? "Qelvane old.si" : "Qelvane"));
            EXPECT_EQ(form.currentFileName, untouched ? "/旧/old.si" : "");
        } else {
            EXPECT_TRUE(ui.boxes.empty());
            EXPECT_EQ(form.caption(), gbk("Qelvane 新数据.si"));
            EXPECT_EQ(form.currentFileName, path);
        }
        EXPECT_EQ(form.formLocked, c.lockedAfter);
        // The lock routine ran with the new state, or did not run at all.
        EXPECT_EQ(form.control(idx::edit1).enabled, !c.lockedAfter);
        EXPECT_EQ(form.printPreviewEnabled(), c.lockedAfter);
        EXPECT_EQ(form.text(idx::edit1), gbk(c.edit1));
        EXPECT_EQ(form.text(idx::edit7), gbk(c.edit7));
        EXPECT_EQ(form.text(idx::Memo1), gbk(c.memo));
        EXPECT_EQ(form.control(idx::comboBox8).itemIndex, c.comboBox8);
        EXPECT_EQ(form.control(idx::ComboBox9).itemIndex, c.comboBox9);
    }
}

TEST(DataFileReader, SecondLevelIsLookedUpInTheListOfTheFirstLevelJustRead) {
    // A known first level refills the second-level list before its line is looked up.
    Form form;
    form.setItemIndex(idx::comboBox6, 1);
    loadCode(form, 1);
    ASSERT_TRUE(loadFromBytes(form, outputText(filledForm(memoLines(1), false)), "/a.si"));
    EXPECT_EQ(form.text(idx::comboBox6), gbk("法庭科学"));
    EXPECT_EQ(form.control(idx::comboBox7).items.size(), 13u);
    EXPECT_EQ(form.text(idx::comboBox7), gbk("痕迹检验技术"));

    // An unknown first level leaves the old list, and line 30 is looked up there.
    std::vector<std::string> lines = sourceLines(1);
    lines.at(28) = u8("无此专业");
    lines.at(29) = u8("交通监控技术");
    Form other;
    // The list loaded for item 4 has 6 items, 交通监控技术 among them, so the second level is found
    // although the first ends at -1.
    other.setItemIndex(idx::comboBox6, 4);
    loadCode(other, 4);
    ASSERT_TRUE(loadFromBytes(other, joined(lines), "/a.si"));
    EXPECT_EQ(other.control(idx::comboBox6).itemIndex, -1);
    EXPECT_EQ(other.control(idx::comboBox7).items.size(), 6u);
    EXPECT_EQ(other.text(idx::comboBox7), gbk("交通监控技术"));

    // With no list at all the second level stays unchosen.
    Form fresh;
    ASSERT_TRUE(loadFromBytes(fresh, joined(lines), "/a.si"));
    EXPECT_TRUE(fresh.control(idx::comboBox7).items.empty());
    EXPECT_EQ(fresh.control(idx::comboBox7).itemIndex, -1);
}

TEST(DataFileReader, ReadsNoChecksAndKeepsWhatTheFileHolds) {
    Form form;
    // The second of six marks, set before the reading so that a reader which cleared or rewrote
    // them would show.
    form.setChecked(idx::CheckListBox1, 1, true);
    std::vector<std::string> lines = sourceLines(1);
    lines.at(33) = "-1";
    ASSERT_TRUE(loadFromBytes(form, joined(lines), "/a.si"));
    // Locked without the content check; sample and full-width texts stay as they were read.
    EXPECT_TRUE(form.formLocked);
    EXPECT_EQ(form.checkButtonCaption(), gbk("界面解锁"));
    EXPECT_EQ(form.text(idx::edit25), Text("XXXX-XXXXXXXX"));
    EXPECT_EQ(form.text(idx::edit13), gbk("１９９２年至１９９５年"));
    // The language marks are not stored and stay as the person set them.
    EXPECT_EQ(form.control(idx::CheckListBox1).checked,
              (std::vector<bool>{false, true, false, false, false, false}));
}

// Compares what the file carries: texts, choices and the lock state. The lists are compared as
// well, since the second-level list depends on the first-level choice and the same index in
// another list could be another item. Other kinds of control, the caption and the file name are
// left out.
void expectSameStoredModel(const Form& expected, const Form& actual) {
    for (int index = 1; index < expected.count(); ++index) {
        SCOPED_TRACE(expected.control(index).name);
        const Control& a = expected.control(index);
        const Control& b = actual.control(index);
        if (a.kind == Kind::TextField || a.kind == Kind::Memo) {
            EXPECT_EQ(a.text, b.text);
        } else if (a.kind == Kind::DropDown) {
            EXPECT_EQ(a.items, b.items);
            EXPECT_EQ(a.itemIndex, b.itemIndex);
        }
    }
    EXPECT_EQ(expected.formLocked, actual.formLocked);
}

// Equal texts need memos whose breaks are CR LF already, as the reader turns a lone CR or LF into
// that. Writing the read form again then has to give the very same bytes.
TEST(DataFileRoundTrip, RandomFormsComeBackAsTheyWereWritten) {
    testing::RandomText random(20261222);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const Form written = random.form();
        const std::string bytes = outputText(written);
        Form read;
        ASSERT_TRUE(loadFromBytes(read, bytes, "/随机.si"));
        expectSameStoredModel(written, read);
        EXPECT_EQ(outputText(read), bytes);
    }
}

std::vector<std::filesystem::path> fixtures() {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(QELVANE_DATAFILE_FIXTURES)) {
        if (entry.path().extension() == ".si") {
            found.push_back(entry.path());
        }
    }
    // directory_iterator promises no order; sorting keeps the order of the checks the same from
    // run to run.
    std::sort(found.begin(), found.end());
    return found;
}

// Binary mode keeps each CR LF as it is on every platform. A file that cannot be opened gives an
// empty string here, not a failure.
std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DataFileFixtures, ReadBackToTheSameBytes) {
    const std::vector<std::filesystem::path> files = fixtures();
    // Without this an empty folder would let the loop pass with nothing checked.
    ASSERT_GE(files.size(), 3u);
    for (const std::filesystem::path& path : files) {
        SCOPED_TRACE(path.filename().string());
        const std::string bytes = fileBytes(path);
        Form form;
        ASSERT_TRUE(loadFromBytes(form, bytes, path));
        EXPECT_EQ(outputText(form), bytes);
    }
}

// Ties the format to bytes on disk: a change made alike in writer and reader could pass the round
// trips but fails here. The fixture has to equal what outputText gives for
// filledForm(memoLines(3), true), so a change to that sample needs a new fixture.
TEST(DataFileFixtures, TheFilledInExpertIsReadAsWritten) {
    const std::filesystem::path path = std::filesystem::path(QELVANE_DATAFILE_FIXTURES) / "expert-locked.si";
    const std::string bytes = fileBytes(path);
    const Form expected = filledForm(memoLines(3), true);
    EXPECT_EQ(bytes, outputText(expected));
    Form form;
    ASSERT_TRUE(loadFromBytes(form, bytes, path));
    expectSameStoredModel(expected, form);
}

}  // namespace
}  // namespace qelvane

namespace qelvane {
namespace {

// The file's lines by the rules, one byte at a time: a line ends at CR LF, a lone CR or a lone LF, a
// break at the very end starts no further line, a zero byte ends the text.
std::vector<std::string> referenceLines(std::string_view bytes) {
    const std::string_view text = bytes.substr(0, bytes.find('\0'));
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') {
            line += text[i];
            continue;
        }
        // CR LF is one break, so its LF is stepped over. "\n\r" stays two breaks: "a\n\rb" gives
        // "a", an empty line and "b".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
        }
        lines.push_back(std::exchange(line, {}));
    }
    // Only text after the last break makes a further line: "a\r\n" gives one line, "a\r\nb" two.
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

// Files of every shape of line break, long memos among them (the reader takes the memo as one span
// where it can): each field holds its line by the rules, the memo its lines joined by CR LF.
TEST(DataFileReader, EveryFieldHoldsItsLineByTheRules) {
    std::mt19937 random(36);
    // CR LF stands three times so that it is drawn more often than a lone break. Neighbouring
    // pieces can also join: "\r" followed by "\n" becomes one CR LF.
    const std::vector<std::string> pieces{"\r\n", "\r\n", "\r\n", "\r",
                                          "\n",   "\n\r", "a",    gbk("字").bytes(),
                                          " ",    "0",    "-1",   std::string(1, '\0')};
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(30, 400);
    int read = 0;
    for (int round = 0; round < 1500; ++round) {
        std::string bytes;
        for (int n = length(random) * (round % 50 == 0 ? 40 : 1); n > 0; --n) {
            const std::string& p = pieces[piece(random)];
            // Zero bytes now and then only, so that most files are read to their end.
            if (p[0] != '\0' || round % 5 == 0) {
                bytes += p;
            }
        }
        // Every second round ends in a proper flag and version. The leading CR LF closes whatever
        // line came before, so that "0" stands alone on the last line but one, where the flag is
        // expected, unless a zero byte ended the text earlier.
        if (round % 2 == 0) {
            bytes += "\r\n0\r\nv3.0\r\n";
        }
        Form form;
        if (!loadFromBytes(form, bytes, "/r.si")) {
            continue;
        }
        ++read;
        const std::vector<std::string> lines = referenceLines(bytes);
        const std::size_t memoLines = lines.size() > 35 ? lines.size() - 34 : 1;
        std::size_t line = 0;
        for (int index = 1; index < form.count(); ++index) {
            const Kind kind = form.kind(index);
            if (kind == Kind::TextField) {
                ASSERT_EQ(form.text(index).bytes(), lines.at(line++)) << "round " << round << ", " << index;
            } else if (kind == Kind::DropDown) {
                // The choice is not compared, but its line must be counted, or every later field
                // would be checked against the wrong line.
                ++line;
            } else if (kind == Kind::Memo) {
                std::string memo;
                for (std::size_t k = 0; k < memoLines; ++k) {
                    memo += (k > 0 ? "\r\n" : "") + lines.at(line++);
                }
                ASSERT_EQ(form.text(index).bytes(), memo) << "round " << round;
            }
        }
    }
    // Failed readings are skipped above, so a reader that refused nearly every file would pass
    // without this count.
    EXPECT_GT(read, 500);
}

}  // namespace
}  // namespace qelvane
