// The draft that keeps what is typed through a crash: which drafts a start finds, how the window keeps
// its own, and what restoring one gives.

#include "app/DraftKeeper.h"
#include "app/Drafts.h"
#include "app/tests/WindowFixture.h"
#include "datafile/DataFile.h"
#include "testing/FailingDisk.h"
#include "testing/ScriptedUi.h"
#include "testing/TempDir.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <fstream>
#include <memory>
#include <set>

namespace qelvane::testing {
namespace {

using namespace std::chrono_literals;

std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "drafts.lock") {
            names.insert(name);
        }
    }
    return names;
}

std::string contentOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a run left in `folder` when it ended without closing its window: its draft holds `bytes`.
std::filesystem::path leaveDraft(const std::filesystem::path& folder, const std::string& bytes) {
    Drafts run(folder, nativeFileSystem());
    EXPECT_TRUE(run.start());
    EXPECT_TRUE(run.write(bytes));
    return run.ownPath();  // the locks go with the run; the draft stays
}

TEST(Drafts, AStartFindsTheNewestDraftNoRunHoldsAndANormalEndLeavesNothing) {
    const TempDir home;
    const std::filesystem::path folder = home / "state/qelvane";
    // A window that is open now: its draft is not left behind.
    Drafts open(folder, nativeFileSystem());
    ASSERT_TRUE(open.start());
    ASSERT_TRUE(open.write("open"));
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    const std::filesystem::path older = leaveDraft(folder, "older");
    std::filesystem::last_write_time(older, std::filesystem::last_write_time(older) - 1h);
    leaveDraft(folder, "newer");

    Drafts first(folder, nativeFileSystem());
    ASSERT_TRUE(first.start());
    EXPECT_EQ(first.leftDraft(), "newer");
    // A second start meanwhile does not claim the draft the first one is offering.
    {
        Drafts second(folder, nativeFileSystem());
        ASSERT_TRUE(second.start());
        EXPECT_EQ(second.leftDraft(), "older");
    }
    first.discardLeftDraft();
    ASSERT_TRUE(first.write("first"));
    first.finish();

    Drafts third(folder, nativeFileSystem());
    ASSERT_TRUE(third.start());
    EXPECT_EQ(third.leftDraft(), "older");
    third.discardLeftDraft();
    third.finish();
    // Only the open window's draft and lock remain.
    EXPECT_EQ(namesIn(folder),
              (std::set<std::string>{open.ownPath().filename().string(),
                                     open.ownPath().filename().replace_extension(".lock").string()}));
    open.finish();
    EXPECT_TRUE(namesIn(folder).empty());
}

TEST(Drafts, TheFolderIsTheUsersAloneAlsoWhenItWasThereBefore) {
    const TempDir home;
    std::filesystem::create_directory(home / "qelvane");
    std::filesystem::permissions(home / "qelvane", std::filesystem::perms::owner_all |
                                                       std::filesystem::perms::group_read |
                                                       std::filesystem::perms::others_read);
    Drafts drafts(home / "qelvane", nativeFileSystem());
    ASSERT_TRUE(drafts.start());
    EXPECT_EQ(std::filesystem::status(home / "qelvane").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

TEST(Drafts, AFolderThatCannotBeMadeIsReported) {
    const TempDir home;
    std::ofstream(home / "file") << "x";
    Drafts drafts(home / "file/qelvane", nativeFileSystem());
    const Result<> started = drafts.start();
    ASSERT_FALSE(started);
    EXPECT_NE(toUtf8(started.error().message()).find("file/qelvane"), std::string::npos);
}

// The form of a run that was killed: some fields filled, the form locked, read from a file.
Form typedForm() {
    Form form;
    FormCreate(form);
    form.setText(idx::edit1, gbk("张三"));
    form.setText(idx::comboBox1, gbk("男"));
    form.setText(idx::Memo1, gbk("第一行\r\n第二行"));
    form.formLocked = true;
    form.currentFileName = "/data/expert.si";
    form.setCaption(gbk("Qelvane expert.si"));
    return form;
}

struct RestoreTest : ::testing::Test {
    RestoreTest() {
        FormCreate(form);
        left = leaveDraft(folder, outputText(typedForm()));
        EXPECT_TRUE(drafts.start());
    }
    TempDir home;
    std::filesystem::path folder = home / "qelvane";
    std::filesystem::path left;
    Form form;
    Drafts drafts{folder, nativeFileSystem()};
    DraftKeeper keeper{form, drafts};
    ScriptedUi ui;
};

TEST_F(RestoreTest, YesShowsTheDraftUnlockedWithNoFileNameAndKeepsItInThisRunsDraft) {
    ui.answers = {true};
    EXPECT_TRUE(keeper.offerLeftDraft(ui));
    ASSERT_EQ(ui.boxes.size(), 1U);
    EXPECT_EQ(ui.boxes[0].kind, BoxKind::Confirm);
    EXPECT_EQ(ui.boxes[0].text, gbk("上次程序未正常退出，是否恢复当时填写的内容？"));
    EXPECT_EQ(ui.boxes[0].at, std::nullopt);

    EXPECT_EQ(form.text(idx::edit1), gbk("张三"));
    EXPECT_EQ(form.text(idx::comboBox1), gbk("男"));
    EXPECT_EQ(form.text(idx::Memo1), gbk("第一行\r\n第二行"));
    EXPECT_FALSE(form.formLocked);
    EXPECT_TRUE(form.control(idx::edit1).enabled);
    EXPECT_TRUE(form.currentFileName.empty());
    EXPECT_EQ(form.caption(), gbk("Qelvane"));
    // The left draft has made way for this run's, which holds the restored form.
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_EQ(contentOf(drafts.ownPath()), outputText(form));
}

TEST_F(RestoreTest, NoLeavesTheFormAsItOpensAndDeletesTheDraft) {
    ui.answers = {false};
    EXPECT_FALSE(keeper.offerLeftDraft(ui));
    EXPECT_EQ(ui.boxes.size(), 1U);
    Form opening;
    FormCreate(opening);
    EXPECT_EQ(outputText(form), outputText(opening));
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_FALSE(std::filesystem::exists(drafts.ownPath()));
}

TEST(DraftRestore, WhenThisRunCannotKeepTheRestoredFormTheLeftDraftStays) {
    const TempDir home;
    const std::filesystem::path left = leaveDraft(home.path(), outputText(typedForm()));
    FailingDisk disk;
    disk.flushFails = true;
    Form form;
    FormCreate(form);
    Drafts drafts(home.path(), disk);
    ASSERT_TRUE(drafts.start());
    DraftKeeper keeper(form, drafts, 50ms);
    ScriptedUi ui;
    ui.answers = {true};
    EXPECT_TRUE(keeper.offerLeftDraft(ui));
    EXPECT_EQ(form.text(idx::edit1), gbk("张三"));
    EXPECT_EQ(contentOf(left), outputText(typedForm()));
    // Once the disk works again (the restore has waited for its write), the next change is kept.
    disk.flushFails = false;
    form.setText(idx::edit4, gbk("某大学"));
    keeper.formChanged();
    EXPECT_TRUE(QTest::qWaitFor([&] { return contentOf(drafts.ownPath()) == outputText(form); }, 5000));
}

TEST(DraftRestore, ADamagedDraftIsNotOfferedAndNothingIsAskedWithoutOne) {
    const TempDir home;
    for (const std::string& bytes : {std::string("no file\r\n"), std::string()}) {
        if (!bytes.empty()) {
            leaveDraft(home.path(), bytes);
        }
        Form form;
        FormCreate(form);
        Drafts drafts(home.path(), nativeFileSystem());
        ASSERT_TRUE(drafts.start());
        DraftKeeper keeper(form, drafts);
        ScriptedUi ui;
        EXPECT_FALSE(keeper.offerLeftDraft(ui));
        EXPECT_TRUE(ui.boxes.empty());
        drafts.finish();
        EXPECT_TRUE(namesIn(home.path()).empty());
    }
}

// The real window keeping its draft as the person types.
struct KeepingTest : WindowTest {
    KeepingTest() {
        EXPECT_TRUE(drafts.start());
        QObject::connect(&window.binding(), &FormBinding::contentChanged, &keeper, &DraftKeeper::formChanged);
    }
    bool kept(const Form& expected) const {
        return std::filesystem::exists(drafts.ownPath()) &&
               contentOf(drafts.ownPath()) == outputText(expected);
    }
    TempDir home;
    Drafts drafts{home.path(), nativeFileSystem()};
    static constexpr auto kDelay = 100ms;
    DraftKeeper keeper{form, drafts, kDelay};
};

TEST_F(KeepingTest, TypingOnDoesNotPutTheDraftOff) {
    auto* edit = control<QLineEdit>(idx::edit1);
    edit->setFocus();
    typeText(edit, qs("张"));
    EXPECT_FALSE(std::filesystem::exists(drafts.ownPath()));  // not at every key
    // Keys every 20 ms for ten times the delay: a draft that waited for a pause would not be there.
    for (int i = 0; i < 50; ++i) {
        typeText(edit, qs("三"));
        QTest::qWait(20);
    }
    ASSERT_TRUE(std::filesystem::exists(drafts.ownPath()));
    Form stored;
    ASSERT_TRUE(loadFromBytes(stored, contentOf(drafts.ownPath()), drafts.ownPath()));
    EXPECT_TRUE(toUtf8(stored.text(idx::edit1)).starts_with("张三三"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return kept(form); }, 5000));
}

TEST_F(KeepingTest, WhatIsTypedInTheMemoAndChosenInAListIsKept) {
    auto* memo = control<QPlainTextEdit>(idx::Memo1);
    memo->setFocus();
    typeText(memo, qs("主持项目"));
    QTest::keyClick(memo, Qt::Key_Return);
    typeText(memo, qs("发表论文"));
    control<QComboBox>(idx::comboBox1)->activated(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept(form); }, 5000));
    Form stored;
    ASSERT_TRUE(loadFromBytes(stored, contentOf(drafts.ownPath()), drafts.ownPath()));
    EXPECT_EQ(stored.text(idx::Memo1), gbk("主持项目\r\n发表论文"));
    EXPECT_EQ(stored.text(idx::comboBox1), gbk("女"));
}

TEST_F(KeepingTest, TheFormAsItOpensKeepsNoDraft) {
    form.setText(idx::edit4, gbk("某大学"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept(form); }, 5000));
    // New data: the form is as it opens again, so there is nothing to restore.
    form.setText(idx::edit4, Text());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !std::filesystem::exists(drafts.ownPath()); }, 5000));
    form.setItemIndex(idx::comboBox8, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return kept(form); }, 5000));
}

}  // namespace
}  // namespace qelvane::testing
