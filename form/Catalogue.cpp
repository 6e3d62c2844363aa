/*
 * Describes the window as fixed tables and works out from their geometry the names a screen reader
 * speaks. The tables are function-local statics and the texts are literals, so the spans,
 * references and views handed out stay valid while the program runs. Entry controls are reached by
 * position, which makes the order of construction part of the contract. The name lookup scans the
 * same entry table for label frames beside and above a control, so moving a rectangle can change
 * what is spoken.
 */
#include "form/Catalogue.h"

#include <string>

namespace qelvane {

namespace {

// A label frame holding one label at 2, 2 that sizes itself to its text.
ControlSpec frame(std::string_view name, std::string_view labelName, std::string_view caption, Rect rect,
                  int tabOrder) {
    // The views are stored as they come, so the arguments must outlive the table; the calls below
    // pass literals.
    return ControlSpec{name, Kind::LabelFrame, rect, tabOrder, {}, {}, {{labelName, caption, {2, 2, 0, 0}}}};
}

ControlSpec field(std::string_view name, Rect rect, int tabOrder, std::string_view text = {}) {
    return ControlSpec{name, Kind::TextField, rect, tabOrder, text, {}, {}};
}

ControlSpec dropDown(std::string_view name, Rect rect, int tabOrder, std::vector<std::string_view> items) {
    return ControlSpec{name, Kind::DropDown, rect, tabOrder, {}, std::move(items), {}};
}

// A control's position here is its index: the idx constants count these pushes, from panel1 at 0
// to ComboBox9 at 59. An insertion in the middle shifts the indices after it. Tab order is
// separate: the input controls from edit1 to comboBox8 take 0 to 31, the frames up to panel24
// follow with 32 to 55.
std::vector<ControlSpec> buildEntryCatalogue() {
    std::vector<ControlSpec> c;
    c.reserve(kEntryControlCount);
    // Rectangles in a line meet edge to edge: this frame ends at 4 + 86 = 90, where edit1 starts.
    // A frame reaching past its control's left edge would no longer be found as its label.
    c.push_back(frame("panel1", "Label1", "姓 名", {4, 4, 86, 24}, 32));
    c.push_back(field("edit1", {90, 4, 97, 24}, 0));
    c.push_back(frame("panel2", "Label2", "性  别", {187, 4, 108, 24}, 33));
    c.push_back(dropDown("comboBox1", {295, 4, 108, 23}, 1, {"男", "女"}));
    c.push_back(frame("panel3", "Label3", "出生年月", {403, 4, 97, 24}, 34));
    c.push_back(field("edit2", {500, 4, 92, 24}, 2, "XXXX年XX月"));
    c.push_back(frame("panel4", "Label4", "民 族", {4, 28, 86, 24}, 35));
    c.push_back(dropDown(
        "comboBox2", {90, 28, 97, 23}, 3,
        {"汉族", "蒙古族", "回族", "藏族", "维吾尔族", "苗族", "彝族", "壮族", "布依族", "朝鲜族", "其他"}));
    c.push_back(frame("panel5", "Label5", "党  派", {187, 28, 108, 24}, 36));
    c.push_back(dropDown("comboBox3", {295, 28, 108, 23}, 4, {"中共党员", "民主党派", "群众"}));
    c.push_back(frame("panel6", "Label6", "职 务", {403, 28, 97, 24}, 37));
    c.push_back(field("edit3", {500, 28, 92, 24}, 5));
    c.push_back(frame("panel7", "Label7", "工作单位", {4, 52, 86, 24}, 38));
    c.push_back(field("edit4", {90, 52, 502, 24}, 6));
    c.push_back(frame("panel8", "Label8", "社会兼职", {4, 76, 86, 23}, 39));
    c.push_back(field("edit5", {90, 76, 502, 23}, 7));
    c.push_back(frame("panel9", "Label9", "技术职称", {4, 99, 86, 24}, 40));
    c.push_back(field("edit6", {90, 99, 205, 24}, 8));
    c.push_back(frame("panel10", "Label10", "技术职称等级", {295, 99, 136, 24}, 41));
    c.push_back(
        dropDown("comboBox4", {431, 99, 161, 23}, 9, {"院士", "正高", "副高", "中级", "初级", "其他"}));
    c.push_back(frame("panel11", "Label11", "熟悉外语", {4, 123, 86, 24}, 42));
    c.push_back(field("edit7", {90, 123, 205, 24}, 10));
    c.push_back(frame("panel12", "Label12", "最高学位或学历", {295, 123, 136, 24}, 43));
    c.push_back(dropDown("comboBox5", {431, 123, 161, 23}, 11, {"博士后", "博士", "硕士", "学士", "其他"}));
    // Reaches from 147 to 266 and so stands beside all four rows of the grid, at 172, 195, 219 and
    // 243. Label13 must stay first, because the first caption is the one used in spoken names.
    c.push_back(ControlSpec{"panel13",
                            Kind::LabelFrame,
                            {4, 147, 122, 119},
                            44,
                            {},
                            {},
                            {{"Label13", "受教育情况", {2, 28, 80, 16}},
                             {"Label26", "（大学以上", {2, 51, 80, 16}},
                             {"Label27", "出国进修）", {18, 73, 80, 16}}}});
    // The three headings share left edge and width with the cells under them, as the search for a
    // column heading demands exact equality. They end at 147 + 25 = 172, where the first row
    // begins.
    c.push_back(frame("panel14", "Label14", "时间", {126, 147, 116, 25}, 45));
    c.push_back(frame("panel15", "Label15", "学校", {242, 147, 172, 25}, 46));
    c.push_back(frame("panel16", "Label16", "专业", {414, 147, 178, 25}, 47));
    c.push_back(field("edit9", {126, 172, 116, 23}, 12, "XXXX年至XXXX年"));
    c.push_back(field("edit10", {242, 172, 172, 23}, 13));
    c.push_back(field("edit11", {414, 172, 178, 23}, 14));
    c.push_back(field("edit13", {126, 195, 116, 24}, 15));
    c.push_back(field("edit14", {242, 195, 172, 24}, 16));
    c.push_back(field("edit15", {414, 195, 178, 24}, 17));
    c.push_back(field("edit17", {126, 219, 116, 24}, 18));
    c.push_back(field("edit18", {242, 219, 172, 24}, 19));
    c.push_back(field("edit19", {414, 219, 178, 24}, 20));
    c.push_back(field("edit21", {126, 243, 116, 23}, 21));
    c.push_back(field("edit22", {242, 243, 172, 23}, 22));
    c.push_back(field("edit23", {414, 243, 178, 23}, 23));
    c.push_back(frame("panel17", "Label17", "熟悉专业", {4, 266, 122, 24}, 48));
    c.push_back(field("edit24", {126, 266, 466, 24}, 24));
    // Two captions stand one above the other; the spoken name takes the first, "单位电话".
    c.push_back(
        ControlSpec{"panel18",
                    Kind::LabelFrame,
                    {4, 290, 122, 39},
                    49,
                    {},
                    {},
                    {{"Label18", "单位电话", {2, 2, 0, 0}}, {"Label25", "（包括区号）", {2, 18, 0, 0}}}});
    c.push_back(field("edit25", {126, 290, 185, 39}, 25, "XXXX-XXXXXXXX"));
    c.push_back(frame("panel19", "Label19", "手机", {311, 290, 81, 39}, 50));
    c.push_back(field("edit26", {392, 290, 200, 39}, 26, "XXXXXXXXXXX"));
    c.push_back(frame("panel20", "Label20", "电子邮箱", {4, 329, 122, 23}, 51));
    c.push_back(field("edit27", {126, 329, 466, 23}, 27));
    c.push_back(frame("panel21", "Label21", "一级专业", {4, 352, 122, 24}, 52));
    // The position of an item selects the row of the second-level catalogue with the same number,
    // so both lists need the same order and length, ten now.
    c.push_back(dropDown(
        "comboBox6", {126, 352, 185, 23}, 28,
        {"法庭科学", "火灾科学与消防工程", "网络与信息系统安全技术", "技术侦察", "道路交通管理技术",
         "警用武器装备技术", "安全防范技术", "公安专用通信技术", "公安业务信息应用技术", "制证技术"}));
    c.push_back(frame("panel22", "Label22", "二级专业", {311, 352, 81, 24}, 53));
    // Starts empty; loadCode fills it when a first-level speciality is chosen.
    c.push_back(dropDown("comboBox7", {392, 352, 200, 23}, 29, {}));
    c.push_back(frame("panel23", "Label23",
                      "主要学术成就（300字内，择优甄选，写出项目名称、论文名称等具体内容）",
                      {4, 376, 588, 24}, 54));
    // Has no frame on its left. It gets its name from panel23, which has the same left edge and
    // width, 4 and 588, and ends at its top, 400.
    c.push_back(ControlSpec{"Memo1", Kind::Memo, {4, 400, 588, 176}, 30, {}, {}, {}});
    c.push_back(frame("panel24", "Label24", "你单位是否会同意你参加我部评审会议", {4, 576, 281, 24}, 55));
    c.push_back(dropDown("comboBox8", {285, 576, 86, 23}, 31, {"同意", "有困难"}));
    // Starts hidden, as the last value says, and lies over other controls when Button2 shows it.
    // Its top, 145, is still within panel11 (123 to 147), which gives it the name "熟悉外语"; two
    // pixels lower it would have no name.
    c.push_back(ControlSpec{"CheckListBox1",
                            Kind::CheckList,
                            {90, 145, 204, 96},
                            56,
                            {},
                            {"英语", "法语", "俄语", "德语", "西班牙语", "日语"},
                            {},
                            false});
    c.push_back(ControlSpec{"Button2", Kind::Button, {243, 125, 50, 19}, 57, "选择", {}, {}});
    c.push_back(frame("Panel27", "Label30", "你单位所属省份", {371, 576, 131, 24}, 58));
    c.push_back(
        dropDown("ComboBox9", {502, 576, 90, 23}, 59,
                 {"安徽",   "北京", "重庆", "福建", "甘肃", "广东", "广西", "贵州", "海南", "河北", "河南",
                  "黑龙江", "湖北", "湖南", "吉林", "江苏", "江西", "辽宁", "内蒙", "宁夏", "青海", "山东",
                  "山西",   "陕西", "上海", "四川", "天津", "西藏", "新疆", "云南", "浙江"}));
    return c;
}

}  // namespace

std::span<const ControlSpec> entryCatalogue() {
    static const std::vector<ControlSpec> catalogue = buildEntryCatalogue();
    return catalogue;
}

std::span<const CommandSpec> commandCatalogue() {
    // Rows go down the screen, but the tab order differs: it begins at btnImport with 0 and
    // reaches btnCheck, the topmost, third.
    static const CommandSpec commands[] = {
        {"btnCheck", "内容检查", 7, 2, true},     {"BtnPrintPriview", "打印预览", 41, 3, false},
        {"btnImport", "导入数据", 76, 0, true},   {"btnSave", "导出数据", 110, 1, true},
        {"ButtonSave", "保存数据", 144, 6, true}, {"ButtonNew", "新建数据", 178, 4, true},
        {"btnAbout", "技术支持", 212, 5, true},
    };
    return commands;
}

const WindowLayout& windowLayout() {
    // Designated initialisers have to follow the order of the struct's members. The outer frame
    // exceeds the client area by 729 - 713 = 16 in width and 658 - 620 = 38 in height.
    static const WindowLayout layout{
        .window = {5, 6, 729, 658},
        .client = {0, 0, 713, 620},
        .entryPanel = {6, 8, 599, 607},
        .commandPanel = {610, 8, 95, 248},
        .commandLeft = 5,
        .commandWidth = 84,
        .commandHeight = 30,
        .counterPanel = {611, 384, 93, 203},
        .counterLabel = {16, 34, 64, 57},
        .counterCaptionPanel = {4, 4, 85, 23},
        .counterCaptionLabel = {13, 4, 60, 14},
        .counterCaption = "当前字数",
        .windowFont = {"宋体", 16, false},
        .entryFont = {"宋体", 15, false},
        .commandFont = {"宋体", 16, true},
        .counterFont = {"黑体", 35, false},
        .counterCaptionFont = {"宋体", 14, true},
    };
    return layout;
}

std::string_view secondLevelCatalogueUtf8() {
    // Adjacent literals are joined with nothing between them, so a row continued on the next
    // source line needs its comma at the break, and the last item of a row must have none, or an
    // empty item appears. The "\\" is a single backslash in the text. Marks such as "、" and "/"
    // belong to the items.
    return "法医病理技术,法医临床技术,法医物证技术,理化分析技术,毒物、毒品分析及禁毒技术,痕迹检验技术,"
           "文件检验技术,声纹技术,影像技术,心理测试技术,现场勘验检查技术,警犬技术,法庭科学管理技术"
           "\\"
           "火灾科学基础技术,消防工程应用技术,消防管理技术,灭火救援技术与装备,火灾调查技术,"
           "消防检测及评定技术,消防标准化研究"
           "\\"
           "计算机系统安全技术,信息安全技术,网络安全技术,电子数据加密与解密技术,电子物证勘查/取证技术"
           "\\"
           "技术侦察二级专业保密"
           "\\"
           "交通工程技术,车辆安全管理技术,交通安全设施,交通监控技术,交通事故处理技术,交通管理信息技术"
           "\\"
           "非致命性武器,致命性武器,警械及警具,个人防护装备,特种车辆,警用特殊器材"
           "\\"
           "安防产品及技术,安防工程,安全检查及探测技术,防、排爆技术,安防管理技术"
           "\\"
           "公安专用计算机网络技术,警用移动通信系统及设备,警用应急保障系统及设备"
           "\\"
           "警用地理信息辅助决策技术,公安业务信息管理技术,公安机关办公自动化技术,公安信息系统应用开发技术,"
           "公安信息综合分析、处理技术,公安信息规范及标准,公安情报综合分析技术"
           "\\"
           "居民身份证制作技术,护照制作技术,驾驶证制证技术,其它有效证件制作技术";
}

namespace {

// The lower edge is excluded, so a line belongs to one of two stacked frames and not both: a frame
// at 4 with height 24 covers 4 to 27, and 28 falls to the next.
bool overlapsVertically(const Rect& frame, int top) {
    return frame.top <= top && top < frame.top + frame.height;
}

// The nearest label frame on the control's left beside its top line.
const ControlSpec* frameLeftOf(const ControlSpec& control) {
    const ControlSpec* nearest = nullptr;
    for (const ControlSpec& c : entryCatalogue()) {
        // Of the frames that end at or before the control, the one starting furthest right wins.
        // For edit11 at 414, 172 that is panel13: the headings in between end at 172 and no longer
        // cover its top line.
        if (c.kind == Kind::LabelFrame && c.rect.left + c.rect.width <= control.rect.left &&
            overlapsVertically(c.rect, control.rect.top) &&
            (nearest == nullptr || c.rect.left > nearest->rect.left)) {
            nearest = &c;
        }
    }
    return nearest;
}

// The nearest label frame above the control that spans exactly its column.
const ControlSpec* frameAbove(const ControlSpec& control) {
    const ControlSpec* nearest = nullptr;
    for (const ControlSpec& c : entryCatalogue()) {
        // Equal left and width keep frames of other columns out; among those that match, the
        // lowest one is nearest.
        if (c.kind == Kind::LabelFrame && c.rect.left == control.rect.left &&
            c.rect.width == control.rect.width && c.rect.top + c.rect.height <= control.rect.top &&
            (nearest == nullptr || c.rect.top > nearest->rect.top)) {
            nearest = &c;
        }
    }
    return nearest;
}

}  // namespace

std::string accessibleNameOf(const ControlSpec& control) {
    const ControlSpec* left = frameLeftOf(control);
    const ControlSpec* above = frameAbove(control);
    // Needs a frame that is not null and has at least one label.
    const auto caption = [](const ControlSpec* frame) { return std::string(frame->labels.front().caption); };
    // A grid cell has both frames, and its heading starts no higher than the frame on the left. A
    // heading from further up the form would not belong to that group.
    if (left != nullptr && above != nullptr && above->rect.top >= left->rect.top) {
        int row = 1;
        for (const ControlSpec& c : entryCatalogue()) {
            // Counts the controls of the same column between the heading and this one. For edit17
            // at 219 these are edit9 and edit13, so the row is 3 and the name "受教育情况 第3行 时间".
            if (c.kind != Kind::LabelFrame && c.rect.left == control.rect.left &&
                c.rect.width == control.rect.width && c.rect.top >= above->rect.top + above->rect.height &&
                c.rect.top < control.rect.top) {
                ++row;
            }
        }
        return caption(left) + " 第" + std::to_string(row) + "行 " + caption(above);
    }
    // Outside a grid the frame on the left takes precedence over one above.
    if (left != nullptr) {
        return caption(left);
    }
    // The result is empty when neither frame exists.
    return above != nullptr ? caption(above) : std::string();
}

}  // namespace qelvane
