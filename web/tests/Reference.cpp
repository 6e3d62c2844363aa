// The native core's answers for the page's differential tests, as JSON on standard output: the content
// check on the forms of the check tests, the counter on random texts of every class of character the
// code page holds, the data file's bytes for random forms and the values that importing files gives.
// The tests run the same inputs through the WebAssembly core (and the page) and compare.

#include "check/ContentCheck.h"
#include "datafile/DataFile.h"
#include "datafile/FileCommands.h"
#include "form/Routines.h"
#include "testing/MemoryFileSystem.h"
#include "testing/Samples.h"
#include "testing/ValidForm.h"
#include "web/binding/Json.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace qelvane::web {
namespace {

// A Ui that records the boxes with the control each is placed under and answers from a list.
class RecordingUi : public Ui {
  public:
    struct Box {
        int kind;  // 0 message, 1 warning, 2 error, 3 question: as the page numbers them
        Text text;
        int field;
    };
    std::vector<Box> boxes;
    std::vector<bool> answers;
    std::optional<std::filesystem::path> toOpen;

    void message(const Text& text) override { boxes.push_back({0, text, -1}); }
    void warning(const Text& text, std::optional<Point> at) override {
        boxes.push_back({1, text, at ? last_ : -1});
    }
    void error(const Text& text, std::optional<Point> at) override {
        boxes.push_back({2, text, at ? last_ : -1});
    }
    bool confirm(const Text& text, std::optional<Point> at) override {
        boxes.push_back({3, text, at ? last_ : -1});
        const bool yes = next_ < answers.size() && answers[next_];
        ++next_;
        return yes;
    }
    std::optional<std::filesystem::path> openFile() override { return toOpen; }
    std::optional<std::filesystem::path> saveFile(const std::filesystem::path& proposed) override {
        return proposed;
    }
    Point fieldMessagePoint(int index) override {
        last_ = index;
        return Point{0, 0};
    }

  private:
    std::size_t next_ = 0;
    int last_ = -1;
};

void boxes(Json& j, const std::vector<RecordingUi::Box>& list) {
    j.key("boxes");
    j.open('[');
    for (const auto& box : list) {
        j.open('{');
        j.key("kind");
        j.integer(box.kind);
        j.key("text");
        j.text(box.text);
        j.key("field");
        j.integer(box.field);
        j.close('}');
    }
    j.close(']');
}

// Every text field's and the memo's text, and every drop-down's choice, of a form.
void values(Json& j, const Form& form) {
    j.key("texts");
    j.open('[');
    for (int i = 0; i < form.count(); ++i) {
        if (form.kind(i) == Kind::TextField || form.kind(i) == Kind::Memo) {
            j.open('[');
            j.integer(i);
            j.text(form.control(i).text);
            j.close(']');
        }
    }
    j.close(']');
    j.key("choices");
    j.open('[');
    for (int i = 0; i < form.count(); ++i) {
        if (form.kind(i) == Kind::DropDown) {
            j.open('[');
            j.integer(i);
            j.integer(form.control(i).itemIndex);
            j.close(']');
        }
    }
    j.close(']');
    j.key("locked");
    j.boolean(form.formLocked);
    j.key("caption");
    j.text(form.caption());
}

struct CheckCase {
    std::vector<std::pair<int, std::string_view>> edits;  // UTF-8 texts on top of the valid form
    std::vector<bool> answers;
};

std::vector<CheckCase> checkCases() {
    std::vector<CheckCase> cases = {{{}, {}}};
    // The field checks' tables, each input in its field of an otherwise valid form.
    const std::pair<int, std::vector<std::string_view>> fields[] = {
        {idx::edit2,
         {"2011年01月",   "XXXX年XX月", "2011年1月",  "  2011年1月\t", "\r\n 1999年12月 ", "",
          "2011年01月01", "2011-01-01", "2011月01年", "20110年1月",    "0011年01月",       "3011年01月",
          "201a年01月",   "2011年13月", "2011年00月", "2011年-1月",    "2011年0 月",       "2011年 1月",
          "2011年+9月",   "2011年1 月", "2011年$A月", "2011年x9月",    "2011年$D月"}},
        {idx::edit9,
         {"1980年至2010年", "2010年至2010年", " 1980年至1984年\r\n", "XXXX年至XXXX年", "2011年至2010年",
          "1980年到2010年", "1980年至2010月", "1980至年2010年", "1980年至2010", "  1980年至201年 ", "",
          "0980年至2010年", "1980年至3010年", "1980年至20a0年"}},
        {idx::edit13, {"XXXX年至XXXX年", " 1997年至2000年 ", "  ", "2003年至2000年"}},
        {idx::edit17, {"2003年至2000年", "\t"}},
        {idx::edit21, {"2003年到2006年"}},
        {idx::edit25,
         {"010-12345678", "-", "010-", "-12345678", "XXXX-XXXXXXXX", "010-1234-5678", " 010-12345678",
          "010-12345678 ", "01012345678", "010－12345678", ""}},
        {idx::edit26,
         {"13800000000", "00000000000", "XXXXXXXXXXX", "1380000000", "138000000000", " 1380000000",
          "138-0000000", ""}},
        {idx::edit1, {"", "  ", "张三"}},
        {idx::edit3, {"", "主任"}},
        {idx::edit27, {"", "  "}},
    };
    for (const auto& [index, inputs] : fields) {
        for (const std::string_view input : inputs) {
            cases.push_back({{{index, input}}, {}});
        }
    }
    // Full-width digits, asked about one by one, and what the answers leave.
    cases.push_back({{{idx::edit3, "１９８０"}}, {true, false, true, true}});
    cases.push_back({{{idx::edit3, "１９８０"}}, {false, false, false, false}});
    cases.push_back({{{idx::edit2, "２０１１年０１月"}}, {true, true, true, true, true, true}});
    cases.push_back({{{idx::edit2, "２０１１年０１月"}}, {true, true, true, false, true, true}});
    cases.push_back({{{idx::edit1, "张１"}, {idx::edit3, "  "}, {idx::edit4, "第３研究所"}}, {true}});
    cases.push_back({{{idx::edit26, " １3800000000 "}, {idx::edit5, "Ａ１ "}}, {true, true}});
    // The memo's bounds.
    for (const int count : {0, 99, 100, 300, 301}) {
        static std::vector<std::string> memos;
        memos.push_back(toUtf8(checktest::memoCounting(count)));
        cases.push_back({{{idx::Memo1, memos.back()}}, {}});
    }
    return cases;
}

void checks(Json& j) {
    Form valid;
    checktest::fillValidForm(valid);
    j.key("validForm");
    j.open('{');
    values(j, valid);
    j.key("bytes");
    j.hex(outputText(valid));
    j.close('}');
    j.key("checks");
    j.open('[');
    for (const CheckCase& c : checkCases()) {
        Form form;
        checktest::fillValidForm(form);
        j.open('{');
        j.key("edits");
        j.open('[');
        for (const auto& [index, utf8] : c.edits) {
            form.setText(index, gbk(utf8));
            j.open('[');
            j.integer(index);
            j.text(form.control(index).text);
            j.close(']');
        }
        j.close(']');
        j.key("answers");
        j.open('[');
        for (const bool a : c.answers) {
            j.boolean(a);
        }
        j.close(']');
        RecordingUi ui;
        ui.answers = c.answers;
        btnCheckClick(form, ui);
        boxes(j, ui.boxes);
        values(j, form);
        j.key("focus");
        j.integer(form.focus());
        j.close('}');
    }
    j.close(']');
}

// Texts made of characters from every class the code page holds: ASCII letters, digits and others,
// the full-width letters and digits, the symbols below B0A1, the GB2312 ideographs, the extension
// characters with lead bytes 81 to A0 and with trail bytes below A1, and CR LF.
void counts(Json& j) {
    std::vector<std::vector<std::string>> classes(6);
    for (int b = 0x20; b < 0x7F; ++b) {
        classes[0].emplace_back(1, static_cast<char>(b));
    }
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            if (toUtf16(Text(pair)).size() != 1 ||
                (toUtf16(Text(pair))[0] >= 0xD800 && toUtf16(Text(pair))[0] <= 0xDFFF)) {
                continue;
            }
            const std::size_t cls = lead == 0xA3   ? 1
                                    : lead < 0xA1  ? 4
                                    : trail < 0xA1 ? 5
                                    : lead < 0xB0  ? 2
                                                   : 3;
            classes[cls].push_back(pair);
        }
    }
    std::mt19937 rng(18);
    auto below = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    j.key("counts");
    j.open('[');
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const std::size_t length = below(round % 3 == 0 ? 700 : 60);
        for (std::size_t i = 0; i < length; ++i) {
            if (below(40) == 0) {
                text += "\r\n";
                continue;
            }
            const auto& cls = classes[below(classes.size())];
            text += cls[below(cls.size())];
        }
        const Text t(text);
        j.open('{');
        j.key("text");
        j.text(t);
        j.key("count");
        j.integer(GetChineseCount(t));
        j.close('}');
    }
    j.close(']');
}

void exports(Json& j) {
    testing::RandomText random(19);
    j.key("exports");
    j.open('[');
    for (int round = 0; round < 40; ++round) {
        Form form = random.form();
        form.formLocked = false;
        const TimeOfDay time{round % 24, (round * 7) % 60, (round * 13) % 60};
        j.open('{');
        values(j, form);
        j.key("time");
        j.open('[');
        j.integer(time.hour);
        j.integer(time.minute);
        j.integer(time.second);
        j.close(']');
        testing::MemoryFileSystem files;
        const FileServices services{files, [time] { return time; }};
        RecordingUi ui;
        btnSaveClick(form, ui, services);
        boxes(j, ui.boxes);
        j.key("files");
        j.open('[');
        for (const auto& [path, bytes] : files.files) {
            j.open('{');
            j.key("name");
            j.utf8(path.string());
            j.key("bytes");
            j.hex(bytes);
            j.close('}');
        }
        j.close(']');
        j.close('}');
    }
    j.close(']');
}

// Locked forms for the printed page: the valid form with memos that wrap (Latin words and Chinese text),
// hold blank lines, or run past the box's end.
void printForms(Json& j) {
    const std::string_view memos[] = {
        "主持国家自然科学基金项目“现场痕迹物证的快速检验与比对技术研究”，参与公安部重点研究计划项目三项。",
        "Research on trace evidence and its comparison; 现场勘验 technology for field work, with long words "
        "such as interdisciplinary-collaboration and "
        "痕迹检验技术标准化研究。\r\n\r\n第二段：发表论文二十余篇。",
    };
    j.key("printForms");
    j.open('[');
    for (const std::string_view memo : memos) {
        Form form;
        checktest::fillValidForm(form);
        form.setText(idx::Memo1, gbk(memo));
        form.formLocked = true;
        j.hex(outputText(form));
    }
    Form full;
    checktest::fillValidForm(full);
    full.setText(idx::Memo1, checktest::memoCounting(600));
    full.formLocked = true;
    j.hex(outputText(full));
    j.close(']');
}

// The notice of a field that refuses a character, for characters the code page cannot hold.
void refusals(Json& j) {
    j.key("refusals");
    j.open('[');
    for (const char32_t c : {U'\U0001F600', U'\u00A0', U'\u00E4', U'\u20AC', U'\U00020000'}) {
        // Only those the code page cannot hold (it holds the euro sign).
        const std::u16string units =
            c >= 0x10000 ? std::u16string{static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
                                          static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))}
                         : std::u16string(1, static_cast<char16_t>(c));
        if (fromUtf16(units)) {
            continue;
        }
        j.open('[');
        j.integer(c);
        j.utf8(refusalNoticeUtf8(c));
        j.close(']');
    }
    j.close(']');
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void imports(Json& j, const std::filesystem::path& dataFolder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::directory_iterator(dataFolder)) {
        files.emplace_back(entry.path().filename().string(), readFile(entry.path()));
    }
    std::sort(files.begin(), files.end());
    testing::RandomText random(20);
    for (int round = 0; round < 30; ++round) {
        std::string bytes = outputText(random.form());
        // Now and then a file that ends early, one line too many, or a wrong extension.
        if (round % 5 == 1) {
            bytes.resize(bytes.size() / 2);
        } else if (round % 5 == 2) {
            bytes += "\r\n";
        }
        files.emplace_back("随机 " + std::to_string(round) + (round % 7 == 3 ? ".SI" : ".si"), bytes);
    }
    j.key("imports");
    j.open('[');
    for (const auto& [name, bytes] : files) {
        j.open('{');
        j.key("name");
        j.utf8(name);
        j.key("bytes");
        j.hex(bytes);
        Form form;
        testing::MemoryFileSystem memory;
        memory.files[name] = bytes;
        const FileServices services{memory, [] { return TimeOfDay{}; }};
        RecordingUi ui;
        ui.toOpen = std::filesystem::path(name);
        btnImportClick(form, ui, services);
        boxes(j, ui.boxes);
        values(j, form);
        j.close('}');
    }
    j.close(']');
}

}  // namespace
}  // namespace qelvane::web

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DATA_FILE_FOLDER\n", argv[0]);
        return 2;
    }
    qelvane::web::Json j;
    j.open('{');
    qelvane::web::checks(j);
    qelvane::web::counts(j);
    qelvane::web::exports(j);
    qelvane::web::imports(j, argv[1]);
    qelvane::web::printForms(j);
    qelvane::web::refusals(j);
    j.close('}');
    std::fwrite(j.out.data(), 1, j.out.size(), stdout);
    return std::ferror(stdout) != 0 ? 1 : 0;
}
