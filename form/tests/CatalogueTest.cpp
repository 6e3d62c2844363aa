/*
 * Pins the fixed description of the window: kinds, names, places, tab orders, texts and lists of
 * the entry controls, the command buttons, the layout and the packed second-level catalogue. The
 * expected values are written out here and not derived from the catalogue, so a change there has
 * to be repeated here on purpose. A control's index is its identity throughout, which is why the
 * first tests fix the kind and name behind each index before others rely on them.
 */
#include "form/Catalogue.h"
#include "testing/Printing.h"
#include "text/Text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace qelvane {
namespace {

// The index must lie within 0 to kEntryControlCount - 1; a negative one would become a huge
// position in the cast.
const ControlSpec& at(int index) {
    return entryCatalogue()[static_cast<std::size_t>(index)];
}

TEST(Catalogue, KindOfEveryIndex) {
    // L label frame, T text field, D drop-down, M memo, C check list, B button; index 0 first.
    const std::string kinds = "LTLDLTLDLDLTLTLTLTLDLTLDLLLLTTTTTTTTTTTTLTLTLTLTLDLDLMLDCBLD";
    // Both sizes are asserted first, since the loop below indexes the string and the catalogue
    // with the same i.
    ASSERT_EQ(kinds.size(), static_cast<std::size_t>(kEntryControlCount));
    ASSERT_EQ(entryCatalogue().size(), static_cast<std::size_t>(kEntryControlCount));
    // The numeric value of Kind is used as the position in this string, so the letters must stand
    // in the order of the enumerators. Reordering Kind without changing this string makes the test
    // fail.
    const std::string letters = "LTDMCB";
    for (int i = 0; i < kEntryControlCount; ++i) {
        EXPECT_EQ(letters[static_cast<std::size_t>(at(i).kind)], kinds[static_cast<std::size_t>(i)])
            << "index " << i << " " << at(i).name;
    }
}

TEST(Catalogue, LabelFramesAreExactlyTheListedIndices) {
    const std::set<int> frames{0,  2,  4,  6,  8,  10, 12, 14, 16, 18, 20, 22, 24,
                               25, 26, 27, 40, 42, 44, 46, 48, 50, 52, 54, 58};
    for (int i = 0; i < kEntryControlCount; ++i) {
        EXPECT_EQ(at(i).kind == Kind::LabelFrame, frames.count(i) == 1) << "index " << i;
        // Labels and frames imply each other: a frame without a label fails here, and so does a
        // label on an input control.
        EXPECT_EQ(at(i).kind == Kind::LabelFrame, !at(i).labels.empty()) << "index " << i;
    }
}

// Guards the idx constants against a shift. If a control were inserted into the catalogue, later
// constants would name their neighbours and this comparison would show it. Case counts: comboBox8
// but ComboBox9.
TEST(Catalogue, NamedIndicesMatchTheirControls) {
    const std::vector<std::pair<int, std::string_view>> named{
        {idx::panel1, "panel1"},       {idx::edit1, "edit1"},
        {idx::comboBox1, "comboBox1"}, {idx::edit2, "edit2"},
        {idx::comboBox2, "comboBox2"}, {idx::comboBox3, "comboBox3"},
        {idx::edit3, "edit3"},         {idx::edit4, "edit4"},
        {idx::edit5, "edit5"},         {idx::edit6, "edit6"},
        {idx::comboBox4, "comboBox4"}, {idx::edit7, "edit7"},
        {idx::comboBox5, "comboBox5"}, {idx::panel13, "panel13"},
        {idx::edit9, "edit9"},         {idx::edit10, "edit10"},
        {idx::edit11, "edit11"},       {idx::edit13, "edit13"},
        {idx::edit17, "edit17"},       {idx::edit21, "edit21"},
        {idx::edit24, "edit24"},       {idx::panel18, "panel18"},
        {idx::edit25, "edit25"},       {idx::edit26, "edit26"},
        {idx::edit27, "edit27"},       {idx::comboBox6, "comboBox6"},
        {idx::comboBox7, "comboBox7"}, {idx::panel23, "panel23"},
        {idx::Memo1, "Memo1"},         {idx::panel24, "panel24"},
        {idx::comboBox8, "comboBox8"}, {idx::CheckListBox1, "CheckListBox1"},
        {idx::Button2, "Button2"},     {idx::Panel27, "Panel27"},
        {idx::ComboBox9, "ComboBox9"},
    };
    for (const auto& [index, name] : named) {
        EXPECT_EQ(at(index).name, name);
    }
}

TEST(Catalogue, GeometryAndTabOrderSpotChecks) {
    struct Row {
        int index;
        Rect rect;
        int tab;
    };
    // The four numbers are left, top, width and height, which neighbours confirm: panel1 starts at
    // 4 and is 86 wide, so edit1 starts at 90; Memo1 starts at 400 and is 176 high, so comboBox8
    // starts at 576. CheckListBox1 shares its area with panel13 and edit9, while the other
    // controls listed lie side by side.
    const std::vector<Row> rows{
        {idx::panel1, {4, 4, 86, 24}, 32},
        {idx::edit1, {90, 4, 97, 24}, 0},
        {idx::edit2, {500, 4, 92, 24}, 2},
        {idx::comboBox4, {431, 99, 161, 23}, 9},
        {idx::panel13, {4, 147, 122, 119}, 44},
        {idx::edit9, {126, 172, 116, 23}, 12},
        {idx::edit13, {126, 195, 116, 24}, 15},
        {39, {414, 243, 178, 23}, 23},
        {idx::panel18, {4, 290, 122, 39}, 49},
        {idx::edit25, {126, 290, 185, 39}, 25},
        {idx::edit26, {392, 290, 200, 39}, 26},
        {idx::comboBox7, {392, 352, 200, 23}, 29},
        {idx::Memo1, {4, 400, 588, 176}, 30},
        {idx::comboBox8, {285, 576, 86, 23}, 31},
        {idx::CheckListBox1, {90, 145, 204, 96}, 56},
        {idx::Button2, {243, 125, 50, 19}, 57},
        {idx::Panel27, {371, 576, 131, 24}, 58},
        {idx::ComboBox9, {502, 576, 90, 23}, 59},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(at(row.index).rect, row.rect) << at(row.index).name;
        EXPECT_EQ(at(row.index).tabOrder, row.tab) << at(row.index).name;
    }
}

TEST(Catalogue, TabOrdersAreAPermutationFollowingTheInputControls) {
    std::set<int> tabs;
    for (int i = 0; i < kEntryControlCount; ++i) {
        tabs.insert(at(i).tabOrder);
    }
    // As many distinct values as controls, the smallest 0 and the largest one below the count,
    // leave no room for a gap or a duplicate.
    EXPECT_EQ(tabs.size(), static_cast<std::size_t>(kEntryControlCount));
    EXPECT_EQ(*tabs.begin(), 0);
    EXPECT_EQ(*tabs.rbegin(), kEntryControlCount - 1);
    // Text fields, lists and the memo before comboBox8 take tab orders 0 to 31 in index order.
    int expected = 0;
    // The bound includes comboBox8 itself, which takes tab order 31. Frames are skipped without
    // advancing expected, so edit1 at index 1 gets 0 and comboBox3, four inputs on, gets its place
    // by counting inputs alone.
    for (int i = 0; i <= idx::comboBox8; ++i) {
        if (at(i).kind != Kind::LabelFrame) {
            EXPECT_EQ(at(i).tabOrder, expected++) << at(i).name;
        }
    }
    EXPECT_EQ(expected, 32);
}

TEST(Catalogue, SampleTextsAndVisibility) {
    for (int i = 0; i < kEntryControlCount; ++i) {
        const ControlSpec& c = at(i);
        // Stays empty for the controls not named in the switch, so a stray sample text anywhere
        // else fails as well.
        std::string_view expected;
        switch (i) {
            case idx::edit2:
                expected = "XXXX年XX月";
                break;
            case idx::edit9:
                expected = "XXXX年至XXXX年";
                break;
            case idx::edit25:
                expected = "XXXX-XXXXXXXX";
                break;
            case idx::edit26:
                expected = "XXXXXXXXXXX";
                break;
            case idx::Button2:
                expected = "选择";
                break;
            default:
                break;
        }
        EXPECT_EQ(c.text, expected) << c.name;
        // The check list is the one control that starts hidden; Button2Click shows it.
        EXPECT_EQ(c.visible, i != idx::CheckListBox1) << c.name;
    }
}

TEST(Catalogue, ListItems) {
    struct Row {
        int index;
        std::size_t count;
        std::string_view first, last;
    };
    // Size and both ends are checked for each list, and a few items from the middle follow below.
    // The 10 items of comboBox6 have to match the 10 rows of the second-level catalogue, because
    // the chosen index selects the row.
    const std::vector<Row> rows{
        {idx::comboBox1, 2, "男", "女"},         {idx::comboBox2, 11, "汉族", "其他"},
        {idx::comboBox3, 3, "中共党员", "群众"}, {idx::comboBox4, 6, "院士", "其他"},
        {idx::comboBox5, 5, "博士后", "其他"},   {idx::comboBox6, 10, "法庭科学", "制证技术"},
        {idx::comboBox8, 2, "同意", "有困难"},   {idx::ComboBox9, 31, "安徽", "浙江"},
        {idx::CheckListBox1, 6, "英语", "日语"},
    };
    for (const Row& row : rows) {
        const auto& items = at(row.index).items;
        // Stops the test on a wrong size, so that front and back are not called on an empty list.
        ASSERT_EQ(items.size(), row.count) << at(row.index).name;
        EXPECT_EQ(items.front(), row.first);
        EXPECT_EQ(items.back(), row.last);
    }
    // Empty by design of the data: its items come from the row chosen in comboBox6.
    EXPECT_TRUE(at(idx::comboBox7).items.empty());
    EXPECT_EQ(at(idx::comboBox2).items[4], "维吾尔族");
    EXPECT_EQ(at(idx::comboBox6).items[3], "技术侦察");
    EXPECT_EQ(at(idx::ComboBox9).items[11], "黑龙江");
    EXPECT_EQ(at(idx::ComboBox9).items[18], "内蒙");
    EXPECT_EQ(at(idx::CheckListBox1).items[4], "西班牙语");
    // Every item of every list and every caption has a form in the code page.
    for (const ControlSpec& c : entryCatalogue()) {
        // fromUtf8 returns no value for text it cannot convert, so a character outside the code
        // page is reported here with the control it belongs to.
        for (std::string_view item : c.items) {
            EXPECT_TRUE(fromUtf8(item).has_value()) << c.name;
        }
        for (const LabelSpec& label : c.labels) {
            EXPECT_TRUE(fromUtf8(label.caption).has_value()) << label.name;
        }
    }
}

TEST(Catalogue, LabelsOfTheFrames) {
    EXPECT_EQ(at(idx::panel1).labels.size(), 1u);
    EXPECT_EQ(at(idx::panel1).labels[0].name, "Label1");
    EXPECT_EQ(at(idx::panel1).labels[0].caption, "姓 名");
    EXPECT_EQ(at(idx::panel1).labels[0].rect, (Rect{2, 2, 0, 0}));
    EXPECT_EQ(at(2).labels[0].caption, "性  别");
    EXPECT_EQ(at(idx::panel23).labels[0].caption,
              "主要学术成就（300字内，择优甄选，写出项目名称、论文名称等具体内容）");
    EXPECT_EQ(at(idx::Panel27).labels[0].name, "Label30");
    EXPECT_EQ(at(idx::Panel27).labels[0].caption, "你单位所属省份");

    // Three labels stacked in one frame, at tops 28, 51 and 73. The opening bracket is in the
    // second caption and the closing one in the third, so their order matters for reading.
    const auto& education = at(idx::panel13).labels;
    ASSERT_EQ(education.size(), 3u);
    EXPECT_EQ(education[0].name, "Label13");
    EXPECT_EQ(education[0].caption, "受教育情况");
    EXPECT_EQ(education[0].rect, (Rect{2, 28, 80, 16}));
    EXPECT_EQ(education[1].name, "Label26");
    EXPECT_EQ(education[1].caption, "（大学以上");
    EXPECT_EQ(education[1].rect, (Rect{2, 51, 80, 16}));
    EXPECT_EQ(education[2].name, "Label27");
    EXPECT_EQ(education[2].caption, "出国进修）");
    EXPECT_EQ(education[2].rect, (Rect{18, 73, 80, 16}));

    const auto& telephone = at(idx::panel18).labels;
    ASSERT_EQ(telephone.size(), 2u);
    EXPECT_EQ(telephone[0].name, "Label18");
    EXPECT_EQ(telephone[0].caption, "单位电话");
    EXPECT_EQ(telephone[0].rect, (Rect{2, 2, 0, 0}));
    EXPECT_EQ(telephone[1].name, "Label25");
    EXPECT_EQ(telephone[1].caption, "（包括区号）");
    EXPECT_EQ(telephone[1].rect, (Rect{2, 18, 0, 0}));

    // Every other frame holds one label named after it.
    for (int i = 0; i <= idx::panel24; ++i) {
        // Ends at panel24, so Panel27 is left out: its label is Label30 and does not follow the
        // naming rule. It is checked by itself above.
        const ControlSpec& c = at(i);
        if (c.kind != Kind::LabelFrame || i == idx::panel13 || i == idx::panel18) {
            continue;
        }
        ASSERT_EQ(c.labels.size(), 1u) << c.name;
        // Drops the five letters of "panel" and keeps the number: panel23 gives Label23.
        EXPECT_EQ(c.labels[0].name, "Label" + std::string(c.name.substr(5))) << c.name;
    }
}

TEST(Catalogue, CommandButtons) {
    const auto commands = commandCatalogue();
    ASSERT_EQ(commands.size(), 7u);
    // Fields are name, caption, top, tab order and whether the button starts enabled. The rows run
    // from top to bottom, while the tab order differs: btnImport, third from the top, comes first
    // with 0. These tab orders are numbered 0 to 6 on their own, apart from those of the entry
    // controls.
    const std::vector<CommandSpec> expected{
        {"btnCheck", "内容检查", 7, 2, true},     {"BtnPrintPriview", "打印预览", 41, 3, false},
        {"btnImport", "导入数据", 76, 0, true},   {"btnSave", "导出数据", 110, 1, true},
        {"ButtonSave", "保存数据", 144, 6, true}, {"ButtonNew", "新建数据", 178, 4, true},
        {"btnAbout", "技术支持", 212, 5, true},
    };
    // Compared field by field, so that a failure shows which field differs.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(commands[i].name, expected[i].name);
        EXPECT_EQ(commands[i].caption, expected[i].caption);
        EXPECT_EQ(commands[i].top, expected[i].top);
        EXPECT_EQ(commands[i].tabOrder, expected[i].tabOrder);
        EXPECT_EQ(commands[i].enabledAtStart, expected[i].enabledAtStart);
    }
}

TEST(Catalogue, WindowLayout) {
    const WindowLayout& w = windowLayout();
    // The numbers depend on each other. A button at left 5 with width 84 ends at 89 inside the
    // command panel's 95, and the lowest one, top 212 plus height 30, ends at 242 inside 248. The
    // entry panel ends at 6 + 599 = 605, just before the command panel at 610.
    EXPECT_EQ(w.window, (Rect{5, 6, 729, 658}));
    EXPECT_EQ(w.client, (Rect{0, 0, 713, 620}));
    EXPECT_EQ(w.entryPanel, (Rect{6, 8, 599, 607}));
    EXPECT_EQ(w.commandPanel, (Rect{610, 8, 95, 248}));
    EXPECT_EQ(w.commandLeft, 5);
    EXPECT_EQ(w.commandWidth, 84);
    EXPECT_EQ(w.commandHeight, 30);
    EXPECT_EQ(w.counterPanel, (Rect{611, 384, 93, 203}));
    EXPECT_EQ(w.counterLabel, (Rect{16, 34, 64, 57}));
    EXPECT_EQ(w.counterCaptionPanel, (Rect{4, 4, 85, 23}));
    EXPECT_EQ(w.counterCaptionLabel, (Rect{13, 4, 60, 14}));
    EXPECT_EQ(w.counterCaption, "当前字数");
    // Pairs a pointer to each font in the layout with its expected value, so one loop can check
    // them.
    const std::vector<std::pair<const FontSpec*, FontSpec>> fonts{
        {&w.windowFont, {"宋体", 16, false}},        {&w.entryFont, {"宋体", 15, false}},
        {&w.commandFont, {"宋体", 16, true}},        {&w.counterFont, {"黑体", 35, false}},
        {&w.counterCaptionFont, {"宋体", 14, true}},
    };
    for (const auto& [font, expected] : fonts) {
        EXPECT_EQ(font->family, expected.family);
        EXPECT_EQ(font->height, expected.height);
        EXPECT_EQ(font->bold, expected.bold);
    }
}

// A backslash separates rows and a comma separates items within a row. The length is counted in
// the code page after conversion, not in UTF-8.
TEST(Catalogue, SecondLevelCatalogueIs927BytesOfTenRows) {
    const std::string_view utf8 = secondLevelCatalogueUtf8();
    const auto text = fromUtf8(utf8);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->size(), 927u);
    // Both counts start at 1 because separators stand only between entries: 9 backslashes and 47
    // commas give 10 rows and 57 items.
    int rows = 1;
    int items = 1;
    for (std::size_t i = 0; i < text->size(); ++i) {
        const unsigned char b = text->byte(i);
        // Rules out spaces, line breaks and other control bytes between and inside the items.
        EXPECT_GT(b, 0x20) << "at " << i;
        EXPECT_NE(b, '"') << "at " << i;
        // A second byte from 0xA1 up can be neither a comma (0x2C) nor a backslash (0x5C). In GBK
        // a second byte may be 0x5C, so without this rule a search for separators byte by byte
        // could cut a character in two.
        if (isLeadByte(b)) {
            ASSERT_LT(i + 1, text->size());
            EXPECT_GE(text->byte(i + 1), 0xA1) << "second byte at " << i + 1;
            // Steps over the second byte, so the separator tests see only first bytes and single
            // bytes.
            ++i;
        } else if (b == '\\') {
            ++rows;
            // A new row also opens its first item, hence both counters.
            ++items;
        } else if (b == ',') {
            ++items;
        }
    }
    EXPECT_EQ(rows, 10);
    EXPECT_EQ(items, 57);
    // A leading comma, two commas in a row or a comma next to a backslash would produce an empty
    // item. The search may run on the UTF-8 form because bytes of its multi-byte characters are
    // 0x80 or above and cannot look like these separators.
    EXPECT_NE(utf8.front(), ',');
    EXPECT_EQ(utf8.find(",,"), std::string_view::npos);
    EXPECT_EQ(utf8.find(",\\"), std::string_view::npos);
    EXPECT_EQ(utf8.find("\\,"), std::string_view::npos);
}

}  // namespace
}  // namespace qelvane
