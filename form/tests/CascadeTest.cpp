/*
 * Exercises the two dependent lists and the language chooser on a Form without a window. The
 * setters stand in for the person's choices, but they do not run the reactions, so the tests call
 * comboBox6Change, loadCode or Button2Click themselves after setting the state. Results are then
 * read back from the form's controls.
 */
#include "form/Form.h"
#include "form/Routines.h"
#include "testing/Printing.h"

#include <gtest/gtest.h>

#include <vector>

namespace qelvane {
namespace {

// Converts the literals with gbk, so that a whole list can be compared with a control's items in
// one step.
std::vector<Text> texts(std::initializer_list<const char*> items) {
    std::vector<Text> result;
    for (const char* item : items) {
        result.push_back(gbk(item));
    }
    return result;
}

// The outer index is the row chosen in comboBox6. The mark 、 inside an item, as in 防、排爆技术, belongs
// to its name and does not separate items.
const std::vector<std::vector<Text>>& expectedRows() {
    static const std::vector<std::vector<Text>> rows{
        texts({"法医病理技术", "法医临床技术", "法医物证技术", "理化分析技术", "毒物、毒品分析及禁毒技术",
               "痕迹检验技术", "文件检验技术", "声纹技术", "影像技术", "心理测试技术", "现场勘验检查技术",
               "警犬技术", "法庭科学管理技术"}),
        texts({"火灾科学基础技术", "消防工程应用技术", "消防管理技术", "灭火救援技术与装备", "火灾调查技术",
               "消防检测及评定技术", "消防标准化研究"}),
        texts({"计算机系统安全技术", "信息安全技术", "网络安全技术", "电子数据加密与解密技术",
               "电子物证勘查/取证技术"}),
        texts({"技术侦察二级专业保密"}),
        texts({"交通工程技术", "车辆安全管理技术", "交通安全设施", "交通监控技术", "交通事故处理技术",
               "交通管理信息技术"}),
        texts({"非致命性武器", "致命性武器", "警械及警具", "个人防护装备", "特种车辆", "警用特殊器材"}),
        texts({"安防产品及技术", "安防工程", "安全检查及探测技术", "防、排爆技术", "安防管理技术"}),
        texts({"公安专用计算机网络技术", "警用移动通信系统及设备", "警用应急保障系统及设备"}),
        texts({"警用地理信息辅助决策技术", "公安业务信息管理技术", "公安机关办公自动化技术",
               "公安信息系统应用开发技术", "公安信息综合分析、处理技术", "公安信息规范及标准",
               "公安情报综合分析技术"}),
        texts({"居民身份证制作技术", "护照制作技术", "驾驶证制证技术", "其它有效证件制作技术"}),
    };
    return rows;
}

TEST(Cascade, EveryRowFillsTheSecondLevelList) {
    Form form;
    // Written apart from expectedRows, so an item lost from both that table and the catalogue
    // would still show here: 13+7+5+1+6+6+5+3+7+4 = 57.
    const std::vector<std::size_t> counts{13, 7, 5, 1, 6, 6, 5, 3, 7, 4};
    std::size_t total = 0;
    for (int row = 0; row < 10; ++row) {
        form.setItemIndex(idx::comboBox6, row);
        comboBox6Change(form);
        const Control& list = form.control(idx::comboBox7);
        EXPECT_EQ(list.items, expectedRows()[static_cast<std::size_t>(row)]) << "row " << row;
        EXPECT_EQ(list.items.size(), counts[static_cast<std::size_t>(row)]);
        EXPECT_EQ(list.itemIndex, -1);
        total += list.items.size();
    }
    EXPECT_EQ(total, 57u);
}

TEST(Cascade, ANewFirstLevelChoiceReplacesItemsAndChoice) {
    Form form;
    form.setItemIndex(idx::comboBox6, 0);
    comboBox6Change(form);
    form.setItemIndex(idx::comboBox7, 5);
    ASSERT_EQ(form.text(idx::comboBox7), gbk("痕迹检验技术"));
    // Row 3 has a single item, so the old choice 5 would point past the end if the refill kept it.
    form.setItemIndex(idx::comboBox6, 3);
    comboBox6Change(form);
    EXPECT_EQ(form.control(idx::comboBox7).items, texts({"技术侦察二级专业保密"}));
    EXPECT_EQ(form.control(idx::comboBox7).itemIndex, -1);
    EXPECT_TRUE(form.text(idx::comboBox7).empty());
}

// The list filled from row 9 must survive both ways of asking for row -1: directly through
// loadCode, and through comboBox6 with nothing chosen. The choice 1 in it survives too.
TEST(Cascade, NoChoiceOrANegativeRowKeepsTheList) {
    Form form;
    loadCode(form, 9);
    form.setItemIndex(idx::comboBox7, 1);
    loadCode(form, -1);
    form.setItemIndex(idx::comboBox6, -1);
    comboBox6Change(form);
    EXPECT_EQ(form.control(idx::comboBox7).items, expectedRows()[9]);
    EXPECT_EQ(form.text(idx::comboBox7), gbk("护照制作技术"));
}

TEST(Cascade, TheProgramChoosingAFirstLevelItemDoesNotRefill) {
    Form form;
    form.setItemIndex(idx::comboBox6, 2);
    form.setText(idx::comboBox6, gbk("技术侦察"));
    // Neither setItemIndex nor setText on comboBox6 touches the second list; only the calls of the
    // routines do.
    EXPECT_TRUE(form.control(idx::comboBox7).items.empty());
    loadCode(form, 1);
    form.setItemIndex(idx::comboBox6, -1);
    EXPECT_EQ(form.control(idx::comboBox7).items, expectedRows()[1]);
}

// Only sets marks and never clears one, so marks made earlier on the same form stay.
void check(Form& form, const std::vector<int>& items) {
    for (int item : items) {
        form.setChecked(idx::CheckListBox1, item, true);
    }
}

TEST(LanguageChooser, OpensThenWritesTheCheckedLanguagesOnClosing) {
    struct Row {
        std::vector<int> checked;
        const char* result;
    };
    // The result follows the order of the list, not of checking: 5, 1, 3 gives items 1, 3, 5. With
    // nothing checked the typed text is replaced by an empty one.
    const std::vector<Row> rows{
        {{0, 5}, "英语、日语"},
        {{4}, "西班牙语"},
        {{5, 1, 3}, "法语、德语、日语"},
        {{0, 1, 2, 3, 4, 5}, "英语、法语、俄语、德语、西班牙语、日语"},
        {{}, ""},
    };
    for (const Row& row : rows) {
        // A new form for each row, because check marks survive closing the list.
        Form form;
        form.setText(idx::edit7, gbk("typed 英语"));
        Button2Click(form);
        EXPECT_TRUE(form.control(idx::CheckListBox1).visible);
        EXPECT_EQ(form.text(idx::Button2), gbk("确定"));
        EXPECT_EQ(form.text(idx::edit7), gbk("typed 英语"));

        check(form, row.checked);
        Button2Click(form);
        EXPECT_FALSE(form.control(idx::CheckListBox1).visible);
        EXPECT_EQ(form.text(idx::Button2), gbk("选择"));
        EXPECT_EQ(form.text(idx::edit7), gbk(row.result)) << row.result;
    }
}

TEST(LanguageChooser, CheckMarksOutliveTheFieldAndOverwriteItNextTime) {
    Form form;
    Button2Click(form);
    check(form, {2});
    Button2Click(form);
    form.setText(idx::edit7, gbk("法语"));
    EXPECT_EQ(form.control(idx::CheckListBox1).checked,
              (std::vector<bool>{false, false, true, false, false, false}));
    // One click opens the list and the next closes it. Mark 2 is still set, so 俄语 replaces the 法语
    // typed in between.
    Button2Click(form);
    Button2Click(form);
    EXPECT_EQ(form.text(idx::edit7), gbk("俄语"));
}

}  // namespace
}  // namespace qelvane
