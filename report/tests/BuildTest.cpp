/*
 * Checks the way from a filled form to a printed page: the template is loaded, boxes made from the
 * form's controls are added to its design page, and preparation moves them to their printed
 * places. Some tests go through CreateFrRuntime with a viewer that records what it is shown,
 * others call buildReport and prepareReport directly. Two numberings run through the file. On the
 * design page the first box is object 3, after two bands and Memo2, while on the prepared page it
 * is object 1, because bands are not printed.
 */
#include "report/Build.h"
#include "report/Prepare.h"
#include "report/Template.h"

#include <gtest/gtest.h>

#include <variant>

namespace qelvane::report {
namespace {

// Prepares what it is shown, as the preview does, and keeps the result.
class RecordingViewer : public ReportViewer {
  public:
    // The design objects are counted during the call, so a test can compare the page as it was
    // shown with the page after the command returns. Preparing here as well means a test reads the
    // printed result from the viewer, and a second call replaces the first result.
    void showReport(const Report& report) override {
        ++shown;
        designObjects = report.pages.at(0).objects.size();
        prepared = prepareReport(report).value();
    }
    int shown = 0;
    std::size_t designObjects = 0;
    PreparedReport prepared;
};

// Just four controls are filled. The tests of empty boxes rely on edit5, edit13, edit27, comboBox2
// and comboBox7 staying as a new form has them.
Form filledForm() {
    Form form;
    form.setText(idx::edit1, gbk("张三"));
    form.setItemIndex(idx::comboBox1, 0);
    form.setText(idx::Memo1, gbk("第一段成就。\r\n第二段成就。"));
    form.setItemIndex(idx::ComboBox9, 1);
    return form;
}

// Both steps throw on a wrong index: at() past the end, std::get on a band. The reference points
// into the page, so it must not be kept across a rebuild.
const TextObject& textAt(const Page& page, std::size_t i) {
    return std::get<TextObject>(page.objects.at(i));
}

TEST(ReportTemplate, HoldsTheTwoBandsAndTheTitleOnAnA4Page) {
    const Report report = loadTemplate();
    EXPECT_EQ(report.settings.title, gbk("专家信息打印"));
    EXPECT_TRUE(report.settings.showProgress);
    EXPECT_TRUE(report.settings.showPrintDialog);
    EXPECT_EQ(report.settings.previewButtons, 127u);  // everything but page setup
    EXPECT_FALSE(report.settings.initialZoom.has_value());
    ASSERT_EQ(report.pages.size(), 1u);
    const Page& page = report.pages[0];
    EXPECT_EQ(page.paperCode, 9);
    EXPECT_EQ(page.widthUnits(), 758);
    EXPECT_EQ(page.heightUnits(), 1071);
    EXPECT_EQ(page.margins.left, 90);
    EXPECT_EQ(page.margins.top, 108);
    EXPECT_EQ(page.margins.right, 90);
    EXPECT_EQ(page.margins.bottom, 108);
    ASSERT_EQ(page.objects.size(), 3u);

    const auto& title = std::get<Band>(page.objects[0]);
    EXPECT_EQ(title.name, gbk("报表标题1"));
    EXPECT_EQ(title.type, BandType::ReportTitle);
    // The title band spans 104 to 162 and the header band 176 to 958. Memo2 below starts at 109
    // and so belongs to the title band; moving either band changes where everything on it is
    // printed.
    EXPECT_EQ(title.bounds, (Rect{0, 104, 758, 58}));
    EXPECT_EQ(title.flags, 0x30u);
    const auto& header = std::get<Band>(page.objects[1]);
    EXPECT_EQ(header.name, gbk("页头1"));
    EXPECT_EQ(header.type, BandType::PageHeader);
    EXPECT_EQ(header.bounds, (Rect{0, 176, 758, 782}));
    EXPECT_EQ(header.flags, 0x30u);

    const TextObject& memo2 = textAt(page, 2);
    EXPECT_EQ(memo2.name, Text("Memo2"));
    EXPECT_EQ(memo2.bounds, (Rect{92, 109, 572, 46}));
    EXPECT_EQ(memo2.font.family, gbk("宋体"));
    EXPECT_EQ(memo2.font.points, 22);
    EXPECT_EQ(memo2.alignment, 10);
    EXPECT_EQ(memo2.frameSides, 0);
    EXPECT_EQ(memo2.flags, 3u);
    EXPECT_EQ(memo2.gapX, 2);
    EXPECT_EQ(memo2.gapY, 1);
    EXPECT_EQ(memo2.lineSpacing, 2);
    EXPECT_TRUE(memo2.lines.empty());
}

TEST(ReportTemplate, FindsObjectsByNameIgnoringCase) {
    Report report = loadTemplate();
    const PageObject* found = report.findObject(Text("mEMO2"));
    ASSERT_NE(found, nullptr);
    // Addresses are compared, so the search has to return the object in the page itself and not an
    // equal copy.
    EXPECT_EQ(found, &report.pages[0].objects[2]);
    EXPECT_EQ(report.findObject(Text("Memo3")), nullptr);
}

// One control with what its box must hold on the design page and the rectangle it must have once
// printed.
struct TellingRow {
    int index;
    const char* content;
    int alignment;
    Rect printed;
};

TEST(PrintPreviewCommand, TellingRowsHaveTheirContentAlignmentAndPrintedRectangle) {
    const TellingRow rows[] = {
        {idx::panel1, "姓 名", 8, {84, 224, 86, 24}},
        {idx::edit1, "张三", 10, {170, 224, 97, 24}},
        {idx::comboBox1, "男", 10, {375, 224, 108, 24}},
        {idx::panel13, "受教育情况", 8, {84, 367, 122, 119}},
        {idx::Memo1, "第一段成就。\r\n第二段成就。", 0, {84, 620, 588, 276}},
        {idx::panel24, "你单位是否会同意你参加我部评审会议", 8, {84, 896, 281, 24}},
        {idx::ComboBox9, "北京", 10, {582, 896, 90, 24}},
    };
    const Form form = filledForm();
    Report report = loadTemplate();
    RecordingViewer viewer;
    CreateFrRuntime(report, form, viewer);
    ASSERT_EQ(viewer.shown, 1);
    ASSERT_EQ(viewer.prepared.pages.size(), 1u);
    const std::vector<TextObject>& printed = viewer.prepared.pages[0].objects;
    // The design page has 61 objects: two bands, Memo2 and 58 boxes. Without the bands 59 are
    // left.
    ASSERT_EQ(printed.size(), 59u);  // the title, then the boxes in index order

    const Page& design = report.pages[0];
    for (const TellingRow& row : rows) {
        SCOPED_TRACE(row.index);
        // Boxes follow the template's three objects; the two controls at 56 and 57 have none.
        const std::size_t box =
            static_cast<std::size_t>(row.index < idx::CheckListBox1 ? row.index : row.index - 2);
        const TextObject& designed = textAt(design, 3 + box);
        // The memo's two paragraphs stay one entry with the CR LF inside it; breaking into lines
        // is left to the layout.
        EXPECT_EQ(designed.lines, std::vector<Text>{gbk(row.content)});
        EXPECT_EQ(designed.alignment, row.alignment);
        EXPECT_EQ(designed.frameSides, 15);
        EXPECT_EQ(designed.frameWidth, 2.0);
        EXPECT_EQ(printed[1 + box].lines, designed.lines);
        // A printed top is the top margin, plus the bands printed above, plus the distance from
        // the box's own band. For edit1 that is 108 + 58 + (234 - 176) = 224, where 234 is its top
        // on the design page.
        EXPECT_EQ(printed[1 + box].bounds, row.printed);
    }
    EXPECT_EQ(printed[0].lines, std::vector<Text>{gbk("Torvenk专家推荐表")});
    // Memo2 lies on the first printed band, so its top is 108 + (109 - 104) = 113; its left edge
    // and size do not change.
    EXPECT_EQ(printed[0].bounds, (Rect{92, 113, 572, 46}));
}

TEST(PrintPreviewCommand, FieldBoxesHaveTheSettingsOfANewTextObject) {
    Report report = loadTemplate();
    buildReport(report, filledForm());
    // Starts at 3 to pass over the bands and Memo2, which keeps the larger font of the template.
    for (std::size_t i = 3; i < report.pages[0].objects.size(); ++i) {
        const TextObject& box = textAt(report.pages[0], i);
        EXPECT_TRUE(box.name.empty());
        EXPECT_EQ(box.font.family, Text("Arial"));
        EXPECT_EQ(box.font.points, 10);
        EXPECT_EQ(box.flags, 3u);
        EXPECT_EQ(box.gapX, 2);
        EXPECT_EQ(box.gapY, 1);
        EXPECT_EQ(box.lineSpacing, 2);
        EXPECT_EQ(box.lines.size(), 1u);
    }
}

TEST(PrintPreviewCommand, EveryPressRebuildsOnTopOfTheTemplate) {
    Form form = filledForm();
    Report report = loadTemplate();
    RecordingViewer viewer;

    CreateFrRuntime(report, form, viewer);
    // After the second press below the count must again be 61. Boxes added to those of the first
    // press would give 61 + 58 = 119.
    EXPECT_EQ(viewer.designObjects, 61u);
    EXPECT_EQ(report.pages[0].objects.size(), 61u);  // the design page is left as it was shown

    form.setText(idx::edit1, gbk("李四"));
    CreateFrRuntime(report, form, viewer);
    EXPECT_EQ(viewer.shown, 2);
    ASSERT_EQ(report.pages[0].objects.size(), 61u);
    EXPECT_EQ(textAt(report.pages[0], 3 + idx::edit1).lines, std::vector<Text>{gbk("李四")});
    EXPECT_EQ(textAt(report.pages[0], 2).lines, std::vector<Text>{gbk("Torvenk专家推荐表")});
    int titles = 0;
    for (const TextObject& object : viewer.prepared.pages[0].objects) {
        // The comparison adds 1 for each object that holds the title, so a title printed twice is
        // caught as well as a missing one.
        titles += object.lines == std::vector<Text>{gbk("Torvenk专家推荐表")};
        // The name from the first press must be gone from the printed page, not just covered by a
        // newer box.
        EXPECT_NE(object.lines, std::vector<Text>{gbk("张三")});
    }
    EXPECT_EQ(titles, 1);
}

TEST(PrintPreviewCommand, LanguageChooserNeverReachesThePage) {
    // The chooser is tried both hidden and visible, since its visibility must not change the
    // number or the places of the boxes.
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown);
        Form form = filledForm();
        form.setVisible(idx::CheckListBox1, shown);
        Report report = loadTemplate();
        buildReport(report, form);
        const Page& page = report.pages[0];
        ASSERT_EQ(page.objects.size(), 61u);
        // The boxes are the controls in index order, with CheckListBox1 and Button2 left out.
        int index = 0;
        // Two counters run side by side: i over the page's objects and index over the form's
        // controls. They drift apart where the two controls without a box are skipped, so box 56
        // belongs to control 58.
        for (std::size_t i = 3; i < page.objects.size(); ++i, ++index) {
            if (index == idx::CheckListBox1) {
                index = idx::Panel27;
            }
            const Rect& c = form.control(index).rect;
            // Controls after the memo sit 100 units lower than the others. With the further 10
            // below, edit1 at top 4 on the form comes to 4 + 220 + 10 = 234 on the design page.
            const int offset = index > idx::Memo1 ? 320 : 220;
            EXPECT_EQ(textAt(page, i).bounds.left, c.left + 80) << index;
            EXPECT_EQ(textAt(page, i).bounds.top, c.top + offset + 10) << index;
            EXPECT_EQ(textAt(page, i).bounds.width, c.width) << index;
        }
        // Ending exactly at the control count shows that no control at the end of the form was
        // left without a box.
        EXPECT_EQ(index, form.count());
    }
}

TEST(PrintPreviewCommand, EmptyListsAndOptionalFieldsPrintAsEmptyFramedBoxes) {
    const Form form = filledForm();
    Report report = loadTemplate();
    buildReport(report, form);
    for (int index : {idx::edit5, idx::edit13, idx::edit27, idx::comboBox2, idx::comboBox7}) {
        SCOPED_TRACE(form.control(index).name);
        const TextObject& box = textAt(report.pages[0], 3 + static_cast<std::size_t>(index));
        const Rect& c = form.control(index).rect;
        // The box of a drop-down list is one unit higher than its control; the box of an edit
        // field keeps the control's height.
        const int grown = form.kind(index) == Kind::DropDown ? 1 : 0;
        // An empty field gives one empty line, not an empty list of lines, so code that reads the
        // first line of a box finds one.
        EXPECT_EQ(box.lines, std::vector<Text>{Text()});
        EXPECT_EQ(box.frameSides, 15);
        EXPECT_EQ(box.bounds, (Rect{c.left + 80, c.top + 230, c.width, c.height + grown}));
    }
}

TEST(PrintPreviewCommand, OnlyTheFirstLabelOfAFrameIsPrinted) {
    Report report = loadTemplate();
    // A new form is enough here, because the labels are part of the form and not something the
    // user enters.
    buildReport(report, Form());
    EXPECT_EQ(textAt(report.pages[0], 3 + idx::panel13).lines, std::vector<Text>{gbk("受教育情况")});
    EXPECT_EQ(textAt(report.pages[0], 3 + idx::panel18).lines, std::vector<Text>{gbk("单位电话")});
}

TEST(Preparation, PlacesObjectsByBandTypeAndSpan) {
    Report report;
    Page page;
    page.margins = Margins{90, 100, 90, 100};
    // The header stands before the title in the object list, yet the title is placed first on the
    // page: the order comes from the band type. The title's flags are 0, so a report title prints
    // without the first-page flag.
    Band header{Text("header"), BandType::PageHeader, {0, 50, 758, 100}, bandFlag::printOnFirstPage};
    Band title{Text("title"), BandType::ReportTitle, {0, 0, 758, 60}, 0};
    TextObject onEdge = newTextObject();  // top edge on both spans: the report title takes it first
    onEdge.bounds = {10, 55, 40, 20};
    TextObject inHeader = newTextObject();
    // The header spans 50 to 150, so a top of 150 lies just on its end, and the end still counts
    // as inside.
    inHeader.bounds = {20, 150, 40, 20};
    TextObject outside = newTextObject();
    // A top of 400 is in neither span, so this object belongs to no band and is dropped.
    outside.bounds = {30, 400, 40, 20};
    page.objects = {header, onEdge, title, inHeader, outside};
    report.pages.push_back(page);

    const PreparedReport prepared = prepareReport(report).value();
    ASSERT_EQ(prepared.pages.size(), 1u);
    const auto& objects = prepared.pages[0].objects;
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].bounds, (Rect{10, 155, 40, 20}));  // 100 + 55 - 0
    EXPECT_EQ(objects[1].bounds, (Rect{20, 260, 40, 20}));  // 100 + 60 + 150 - 50
}

TEST(Preparation, HeaderWithoutFirstPageFlagAndHiddenObjectsDoNotPrint) {
    Report report = loadTemplate();
    buildReport(report, filledForm());
    std::get<TextObject>(report.pages[0].objects[3]).visible = false;
    // Hiding the first field box takes one object from the 59 that print.
    EXPECT_EQ(prepareReport(report)->pages[0].objects.size(), 58u);
    std::get<Band>(report.pages[0].objects[1]).flags = bandFlag::printOnLastPage;
    // Without the first-page flag the header band is left out together with all the boxes on it,
    // and just the title remains.
    EXPECT_EQ(prepareReport(report)->pages[0].objects.size(), 1u);
}

TEST(Preparation, CancellingGivesNothing) {
    Report report = loadTemplate();
    buildReport(report, filledForm());
    int calls = 0;
    // The callback is asked after each design object, bands included, hence a total of 61. It gets
    // done = 1, 2 and so on, refuses at 10, and must not be called again after that.
    const auto cancelled = prepareReport(report, [&](int done, int total) {
        ++calls;
        EXPECT_EQ(total, 61);
        return done < 10;
    });
    EXPECT_FALSE(cancelled.has_value());
    EXPECT_EQ(calls, 10);
}

}  // namespace
}  // namespace qelvane::report
