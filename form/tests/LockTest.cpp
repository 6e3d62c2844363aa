/*
 * Pins down what the lock routine, the title and caption builders and the About box do to a form.
 * Each test drives a Form through free routines such as jieMianChange, then checks the form's
 * state. Where it matters that a routine stays silent or reports in a set order, an observer
 * attached beforehand logs the notifications. Lock tests set formLocked first and then call
 * jieMianChange, which applies the flag to the controls.
 */
#include "form/Form.h"
#include "form/Routines.h"
#include "form/SupportContact.h"
#include "testing/Printing.h"
#include "testing/ScriptedUi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qelvane {
namespace {

// Keeps notifications in arrival order, but in two separate lists, so the order between a control
// change and a window change is not recorded.
class Recorder : public FormObserver {
  public:
    std::vector<int> controls;
    std::vector<WindowAspect> window;
    void controlChanged(int index, Aspect) override { controls.push_back(index); }
    void windowChanged(WindowAspect aspect) override { window.push_back(aspect); }
};

TEST(Lock, FormCreateUnlocksWithoutRunningTheLockRoutine) {
    Form form;
    Recorder recorder;
    form.setObserver(&recorder);
    // Starts from true so that the false expected below can only come from FormCreate.
    form.formLocked = true;
    FormCreate(form);
    EXPECT_FALSE(form.formLocked);
    EXPECT_TRUE(recorder.controls.empty());
    EXPECT_TRUE(recorder.window.empty());
    EXPECT_TRUE(form.counterText().empty());
}

TEST(Lock, BothModes) {
    struct Mode {
        bool locked;
        const char* checkCaption;
    };
    for (const Mode mode : {Mode{true, "界面解锁"}, Mode{false, "内容检查"}}) {
        Form form;
        form.setText(idx::Memo1, gbk("成就"));
        // The first pass puts the form in the opposite mode, so the second pass has a real change
        // to make on each control from 1 up.
        form.formLocked = !mode.locked;
        jieMianChange(form);
        // Index 0 keeps whatever flag it has.
        form.setEnabled(0, mode.locked);
        Recorder recorder;
        form.setObserver(&recorder);
        form.formLocked = mode.locked;
        jieMianChange(form);

        EXPECT_EQ(form.control(0).enabled, mode.locked);
        // Index 0 was given the opposite flag from the one expected here, so a routine that also
        // wrote index 0 would fail the check above.
        for (int i = 1; i < form.count(); ++i) {
            EXPECT_EQ(form.control(i).enabled, !mode.locked) << form.control(i).name;
        }
        EXPECT_EQ(form.checkButtonCaption(), gbk(mode.checkCaption));
        EXPECT_EQ(form.printPreviewEnabled(), mode.locked);
        // Controls 1 to 59 in order, index 0 untouched; the counter refresh comes last.
        std::vector<int> expected;
        for (int i = 1; i < form.count(); ++i) {
            expected.push_back(i);
        }
        EXPECT_EQ(recorder.controls, expected);
        EXPECT_EQ(recorder.window,
                  (std::vector<WindowAspect>{WindowAspect::CheckButtonCaption,
                                             WindowAspect::PrintPreviewEnabled, WindowAspect::Counter}));
        EXPECT_EQ(form.counterText(), Text("2"));
        EXPECT_EQ(form.counterColour(), colour::black);
        // The recorder is declared after the form and destroyed before it, so it is detached while
        // both still exist.
        form.setObserver(nullptr);
    }
}

TEST(Lock, ShownLanguageListStaysShownButDisabled) {
    Form form;
    Button2Click(form);
    form.formLocked = true;
    // Locking disables the open list without hiding it, and Button2 keeps the caption it got when
    // the list opened.
    jieMianChange(form);
    EXPECT_TRUE(form.control(idx::CheckListBox1).visible);
    EXPECT_FALSE(form.control(idx::CheckListBox1).enabled);
    EXPECT_FALSE(form.control(idx::Button2).enabled);
    EXPECT_EQ(form.text(idx::Button2), gbk("确定"));

    form.formLocked = false;
    jieMianChange(form);
    EXPECT_TRUE(form.control(idx::CheckListBox1).visible);
    EXPECT_TRUE(form.control(idx::CheckListBox1).enabled);
    EXPECT_TRUE(form.control(idx::Button2).enabled);
}

TEST(Caption, TitleAndFileName) {
    EXPECT_EQ(applicationTitle(), gbk("Qelvane"));
    struct Row {
        std::filesystem::path path;
        const char* caption;
    };
    // Only the last path component reaches the caption. A character that GBK lacks becomes a
    // single question mark, and so does a byte that does not decode.
    const std::vector<Row> rows{
        {"/home/expert/data/expert.si", "Qelvane expert.si"},
        {"expert.si", "Qelvane expert.si"},
        {"/data/专家 信息.si", "Qelvane 专家 信息.si"},
        {"/data/archive.2026/no extension", "Qelvane no extension"},
        {std::filesystem::path(u8"/data/\U0001F600专家.si"), "Qelvane ?专家.si"},
        {std::filesystem::path("/data/\xFF"
                               "a.si"),
         "Qelvane ?a.si"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(captionForFile(row.path), gbk(row.caption)) << row.path;
    }
}

TEST(About, ShowsTheDeploymentContactInOnePlainBox) {
    Form form;
    Recorder recorder;
    form.setObserver(&recorder);
    testing::ScriptedUi ui(&form);
    btnAboutClick(form, ui);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].kind, testing::BoxKind::Message);
    const std::string& text = ui.boxes[0].text.bytes();
    const auto lineBreak = text.find('\r');
    ASSERT_NE(lineBreak, std::string::npos);
    // Exactly one CR and no LF: the box has two lines, parted by a bare CR.
    EXPECT_EQ(text.find('\r', lineBreak + 1), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    const std::string first = text.substr(0, lineBreak);
    const std::string second = text.substr(lineBreak + 1);
    EXPECT_NE(first.find(gbk(support::organisation).bytes()), std::string::npos);
    EXPECT_NE(first.find(gbk(support::person).bytes()), std::string::npos);
    EXPECT_NE(second.find(gbk(support::telephone).bytes()), std::string::npos);
    EXPECT_TRUE(recorder.controls.empty());
    EXPECT_TRUE(recorder.window.empty());
}

}  // namespace
}  // namespace qelvane
