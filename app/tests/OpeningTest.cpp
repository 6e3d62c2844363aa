// Opening a data file from the command line and by dropping it onto the window: both must end exactly
// as the import command does once its dialog has given the same path.

#include "app/MainWindow.h"
#include "app/Opening.h"
#include "datafile/DataFile.h"
#include "form/Form.h"
#include "form/Routines.h"
#include "testing/ScriptedUi.h"
#include "testing/TempDir.h"
#include "text/qt/QtText.h"

#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qelvane {
namespace {

using testing::Box;
using testing::BoxKind;
using testing::ScriptedUi;
using testing::TempDir;

// The real window with its boxes and dialogs going to a scripted Ui.
struct ScriptedWindow {
    // The body runs after the members are built, so the window is already attached to the form
    // when FormCreate sets it up.
    ScriptedWindow() {
        FormCreate(form);
        window.show();
    }
    // The order of these members matters: the Ui takes a pointer to the form, and the window is
    // built from both. Destruction runs in reverse, so the window goes first, while the form and
    // the Ui still exist.
    Form form;
    ScriptedUi ui{&form};
    MainWindow window{form, ui};
};

// What an opening leaves behind, to compare one way of opening with another.
struct Outcome {
    std::vector<std::pair<BoxKind, std::string>> boxes;
    std::string stored;  // the form's values as a data file holds them
    std::string caption;
    std::filesystem::path currentFileName;
    bool locked = false;

    // This is a snapshot of the moment of the call. An opening that still waits in the event queue
    // is not in it, so events must be processed first.
    explicit Outcome(const ScriptedWindow& w)
        : stored(outputText(w.form)),
          caption(toUtf8(w.form.caption())),
          currentFileName(w.form.currentFileName),
          locked(w.form.formLocked) {
        for (const Box& box : w.ui.boxes) {
            boxes.emplace_back(box.kind, toUtf8(box.text));
        }
    }
};

// ASSERT_TRUE leaves only this function, and only a function returning void may use it. The
// calling test is marked as failed but runs on. Binary mode keeps the line breaks of the data as
// they are.
void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

// A locked form's data file, so that a successful opening shows in the values, the caption and the
// lock state alike.
std::string expertFile() {
    Form form;
    form.setText(idx::edit1, gbk("张三"));
    form.setText(idx::edit4, gbk("某研究院"));
    form.setText(idx::Memo1, gbk("第一行\r\n第二行"));
    form.formLocked = true;
    return outputText(form);
}

// The caller owns the result. Neither dragAndDrop nor the events take it over, so callers put it
// into a unique_ptr that outlives the drop.
QMimeData* withUrls(const QList<QUrl>& urls) {
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

// Drags the data over `target` and drops it there, as a file manager would; true when the drag was
// taken. The opening it starts has run when this returns.
bool dragAndDrop(QWidget* target, const QMimeData& data,
                 Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction) {
    const QPoint at(target->width() / 2, target->height() / 2);
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    // The enter event must come before the drop, because Qt passes a drop to the widget that
    // accepted the drag.
    QApplication::sendEvent(target, &enter);
    const bool taken = enter.isAccepted();
    if (taken) {
        // Copying is preferred whenever it is offered: Copy with Move gives Copy, and Link alone
        // gives Link. Move is not an acceptable answer, since the source of a move may delete its
        // file afterwards.
        EXPECT_EQ(enter.dropAction(), (actions & Qt::CopyAction) != 0 ? Qt::CopyAction : Qt::LinkAction);
    }
    QDropEvent drop(QPointF(at), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // The drop is sent even after a refused drag, and its outcome must agree with the answer to
    // the enter event.
    EXPECT_EQ(drop.isAccepted(), taken);
    // The opening is only queued by the drop. Handling the waiting events here lets callers check
    // its result at once.
    QApplication::processEvents();
    return taken;
}

// The URL a file manager gives for a file.
QUrl urlOf(const std::filesystem::path& path) {
    return QUrl::fromLocalFile(fromPath(path));
}

class Opening : public ::testing::Test {
  protected:
    void SetUp() override {
        // The four filled files hold the same bytes, so any difference in how they open comes from
        // the name alone. Each test gets a fresh folder with its own copies.
        writeBytes(dir / "专家.si", expertFile());
        writeBytes(dir / "x.tar.si", expertFile());
        writeBytes(dir / "专家.SI", expertFile());
        writeBytes(dir / "专家.txt", expertFile());
        writeBytes(dir / "empty.si", "");
    }

    TempDir folder;
    // A reference into folder, which therefore has to be declared first.
    const std::filesystem::path& dir = folder.path();
};

// For each file the import command runs first in a window of its own and gives the reference
// outcome. Each other way then opens the same path in a fresh window, and its outcome is compared
// with that reference field by field.
TEST_F(Opening, ArgumentAndDropEndAsTheImportCommand) {
    struct Case {
        const char* name;
        std::vector<std::pair<BoxKind, std::string>> boxes;  // after the open dialog, for the command
        bool filled;
    };
    const std::string wrongExtension = "扩展名不正确！请选择.si类型的文件。";
    const std::string failed = "导入失败。";
    const Case cases[] = {
        {"专家.si", {}, true},
        {"x.tar.si", {}, true},
        {"专家.SI", {{BoxKind::Message, wrongExtension}}, false},
        {"专家.txt", {{BoxKind::Message, wrongExtension}}, false},
        {"missing.si", {{BoxKind::Message, failed}}, false},
        {"empty.si", {{BoxKind::Message, failed}}, false},
    };
    const std::vector<std::function<void(ScriptedWindow&, const std::filesystem::path&)>> ways = {
        [this](ScriptedWindow& w, const std::filesystem::path& path) {
            // The name as typed in the folder: it is taken from the working directory.
            const StartRequest request = readArguments({path.filename().string()}, dir);
            // A failed ASSERT leaves only this lambda. The loop below still compares the outcome
            // of a window in which nothing was opened.
            ASSERT_TRUE(request.complaint.empty()) << request.complaint;
            ASSERT_TRUE(request.file);
            EXPECT_EQ(*request.file, path);
            w.window.openDataFile(*request.file);
            // For a file that fails to open, a message box would already be recorded here if
            // openDataFile did its work directly and not through the event queue.
            EXPECT_TRUE(w.ui.boxes.empty()) << "opens only once the waiting events are handled";
            QApplication::processEvents();
        },
        [](ScriptedWindow& w, const std::filesystem::path& path) {
            const std::unique_ptr<QMimeData> data(withUrls({urlOf(path)}));
            EXPECT_TRUE(dragAndDrop(&w.window, *data));
        },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = dir / c.name;

        ScriptedWindow command;
        // The scripted answer must be in place before the click, because the import command asks
        // for the file while the click is being handled.
        command.ui.openAnswers.push_back(path);
        command.window.commandButton("btnImport")->click();
        // Only the command shows the open dialog, so it is put in front of the boxes of the case.
        // For missing.si the command records the dialog and then the failure message, the other
        // ways the message alone.
        std::vector<std::pair<BoxKind, std::string>> expectedBoxes{{BoxKind::OpenDialog, ""}};
        expectedBoxes.insert(expectedBoxes.end(), c.boxes.begin(), c.boxes.end());
        const Outcome imported(command);
        // A wrong reference would make the comparisons below meaningless, so it ends the test.
        ASSERT_EQ(imported.boxes, expectedBoxes);
        if (c.filled) {
            EXPECT_EQ(toUtf8(command.form.text(idx::edit1)), "张三");
            // The caption takes the bare file name, while currentFileName holds the whole path.
            EXPECT_EQ(imported.caption, std::string("Qelvane ") + c.name);
            EXPECT_EQ(imported.currentFileName, path);
            EXPECT_TRUE(imported.locked);
        } else {
            // FormCreate ran on the window's form but not on this one. Equality thus means that
            // the failed import left the values alone and that FormCreate changes nothing a data
            // file holds.
            EXPECT_EQ(imported.stored, outputText(Form()));
            EXPECT_EQ(imported.caption, "Qelvane");
            EXPECT_TRUE(imported.currentFileName.empty());
        }

        for (std::size_t way = 0; way < ways.size(); ++way) {
            SCOPED_TRACE(way == 0 ? "argument" : "drop");
            ScriptedWindow opened;
            ways[way](opened, path);
            const Outcome outcome(opened);
            EXPECT_EQ(outcome.boxes, c.boxes);
            EXPECT_EQ(outcome.stored, imported.stored);
            EXPECT_EQ(outcome.caption, imported.caption);
            EXPECT_EQ(outcome.currentFileName, imported.currentFileName);
            EXPECT_EQ(outcome.locked, imported.locked);
            // The other values come from the form; this one shows that the real window follows its
            // caption.
            EXPECT_EQ(opened.window.windowTitle().toStdString(), imported.caption);
        }
    }
}

TEST(Arguments, OneFileIsOpenedAnythingElseIsRefusedOnOneLine) {
    struct Case {
        std::vector<std::string> arguments;
        std::filesystem::path workingDirectory;
        std::optional<std::filesystem::path> file;
        const char* complaintNames;  // what the complaint must quote; nullptr when none is expected
    };
    // No argument gives neither a file nor a complaint. A relative name is joined to the working
    // directory without being simplified, so sub/../x.si keeps its dots, and with an empty working
    // directory it is refused. The number of arguments is judged before their form: --help among
    // three is "too many". In a quoted argument each control byte becomes one question mark, so a
    // carriage return followed by an escape gives two.
    const Case cases[] = {
        {{}, "/home/u", std::nullopt, nullptr},
        {{"/data/专家.si"}, "/home/u", "/data/专家.si", nullptr},
        {{"专家.si"}, "/home/u", "/home/u/专家.si", nullptr},
        {{"sub/../x.si"}, "/home/u", "/home/u/sub/../x.si", nullptr},
        // The extension is import's to judge, with its own message.
        {{"notes.txt"}, "/home/u", "/home/u/notes.txt", nullptr},
        {{"/data/\xE4\xB8x.si"}, "/home/u", "/data/\xE4\xB8x.si", nullptr},
        {{"--help"}, "/home/u", std::nullopt, "--help"},
        {{"-x"}, "/home/u", std::nullopt, "-x"},
        {{"-"}, "/home/u", std::nullopt, "-"},
        {{"a.si", "b.si"}, "/home/u", std::nullopt, "too many"},
        {{"a.si", "--help", "c"}, "/home/u", std::nullopt, "too many"},
        {{""}, "/home/u", std::nullopt, "empty"},
        {{"x.si"}, "", std::nullopt, "x.si"},
        {{"-a\nb\r\x1B[2J"}, "/home/u", std::nullopt, "-a?b??[2J"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const StartRequest request = readArguments(c.arguments, c.workingDirectory);
        EXPECT_EQ(request.file, c.file);
        if (c.complaintNames == nullptr) {
            EXPECT_EQ(request.complaint, "");
        } else {
            // rfind with position 0 matches only at the very start, so this checks the prefix.
            EXPECT_EQ(request.complaint.rfind("qelvane: ", 0), 0u) << request.complaint;
            EXPECT_NE(request.complaint.find(c.complaintNames), std::string::npos) << request.complaint;
            EXPECT_NE(request.complaint.find("usage: qelvane [FILE.si]"), std::string::npos)
                << request.complaint;
            for (const char byte : request.complaint) {
                // Where char is signed, the bytes of a Chinese name would be negative and fail the
                // comparison; the cast keeps them above 0x20.
                EXPECT_GE(static_cast<unsigned char>(byte), 0x20)
                    << "one printable line: " << request.complaint;
            }
        }
    }
}

TEST_F(Opening, DropOnAnInputControlOpensTheFileAndLeavesTheControlAlone) {
    const QUrl url = urlOf(dir / "专家.si");
    for (const int index : {idx::edit4, idx::Memo1}) {
        SCOPED_TRACE(index);
        ScriptedWindow w;
        // Existing text makes the two possible results differ: opening replaces it, while a drop
        // taken by the memo itself would add the path to it.
        w.form.setText(idx::Memo1, gbk("原有成就"));
        QWidget* target = w.window.entryControl(index);
        if (auto* memo = qobject_cast<QPlainTextEdit*>(target)) {
            // A memo is a scroll area, and what lies under the pointer there is its viewport, so
            // that is where a real drop arrives.
            target = memo->viewport();
        }
        // File managers often offer the path as plain text beside the URL, which a text control takes.
        const std::unique_ptr<QMimeData> data(withUrls({url}));
        data->setText(url.toLocalFile());
        EXPECT_TRUE(dragAndDrop(target, *data));
        EXPECT_TRUE(w.ui.boxes.empty());
        EXPECT_EQ(toUtf8(w.form.text(idx::edit4)), "某研究院");
        EXPECT_EQ(toUtf8(w.form.text(idx::Memo1)), "第一行\r\n第二行");
        EXPECT_TRUE(w.form.formLocked);
    }
}

TEST_F(Opening, DropOntoALockedFormOpensTheFileThroughTheDisabledControls) {
    ScriptedWindow w;
    w.form.formLocked = true;
    // Setting the flag does not by itself bring the controls into line; this call does, so it has
    // to come after the flag is set.
    jieMianChange(w.form);
    QWidget* memo = w.window.entryControl(idx::Memo1);
    // With an enabled memo the test would prove nothing about disabled controls, so this is made
    // certain first.
    ASSERT_FALSE(memo->isEnabled());
    // An empty form's file is stored unlocked, so opening it must also enable the memo again. Its
    // values say little, which is why the caption serves as proof that it was opened.
    writeBytes(dir / "unlocked.si", outputText(Form()));
    const std::unique_ptr<QMimeData> data(withUrls({urlOf(dir / "unlocked.si")}));
    EXPECT_TRUE(dragAndDrop(memo, *data));
    EXPECT_TRUE(w.ui.boxes.empty());
    EXPECT_EQ(toUtf8(w.form.caption()), "Qelvane unlocked.si");
    EXPECT_FALSE(w.form.formLocked);
    EXPECT_TRUE(memo->isEnabled());
}

TEST_F(Opening, DroppedNameThatIsNotUtf8KeepsItsBytes) {
    const std::string name = "\xE4\xB8x.si";  // a lead byte without its trail: no UTF-8
    writeBytes(dir / name, expertFile());
    ScriptedWindow w;
    // The name is given percent-encoded because a QString cannot carry bytes that are not valid
    // UTF-8; going through one would replace them, and the path would no longer match the file.
    const QUrl url = QUrl::fromEncoded(urlOf(dir).toEncoded() + "/%E4%B8x.si");
    ASSERT_TRUE(url.isValid());
    const std::unique_ptr<QMimeData> data(withUrls({url}));
    EXPECT_TRUE(dragAndDrop(&w.window, *data));
    EXPECT_TRUE(w.ui.boxes.empty());
    EXPECT_EQ(w.form.currentFileName, dir / name);
    EXPECT_EQ(toUtf8(w.form.text(idx::edit1)), "张三");
}

TEST_F(Opening, DragOfferingOnlyALinkIsTakenAsALink) {
    ScriptedWindow w;
    const std::unique_ptr<QMimeData> data(withUrls({urlOf(dir / "专家.si")}));
    // dragAndDrop itself checks that the window answers with Link here, since Copy is not on
    // offer.
    EXPECT_TRUE(dragAndDrop(&w.window, *data, Qt::LinkAction));
    EXPECT_EQ(toUtf8(w.form.text(idx::edit1)), "张三");
}

TEST_F(Opening, OtherDragsAreLeftAlone) {
    const QUrl good = urlOf(dir / "专家.si");
    struct Case {
        const char* what;
        // A function, so that each case builds its data only when its turn comes and the loop
        // below owns the result.
        std::function<QMimeData*()> data;
        Qt::DropActions actions;
    };
    // Each case misses one condition for being taken: a single URL, a local file, a name without a
    // zero byte, a URL and not just text, and an action that copies or links. The last case offers
    // a file that would open otherwise, so the action alone decides.
    const Case cases[] = {
        {"two files",
         [&] {
             return withUrls({good, urlOf(dir / "x.tar.si")});
         },
         Qt::CopyAction},
        {"a web address", [] { return withUrls({QUrl(QStringLiteral("https://example.org/a.si"))}); },
         Qt::CopyAction},
        {"a file on another host",
         [] { return withUrls({QUrl(QStringLiteral("file://elsewhere/data/a.si"))}); }, Qt::CopyAction},
        {"a file with a zero byte in its name",
         [&] { return withUrls({QUrl::fromEncoded(good.toEncoded().replace(".si", "%00.si"))}); },
         Qt::CopyAction},
        {"text",
         [] {
             auto* data = new QMimeData;
             data->setText(QStringLiteral("/tmp/a.si"));
             return data;
         },
         Qt::CopyAction},
        {"a file offered only to be moved", [&] { return withUrls({good}); }, Qt::MoveAction},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedWindow w;
        const std::unique_ptr<QMimeData> data(c.data());
        EXPECT_FALSE(dragAndDrop(&w.window, *data, c.actions));
        // A refused drag must leave no trace: no message box, and the caption and file name as
        // they were at the start.
        EXPECT_TRUE(w.ui.boxes.empty());
        EXPECT_EQ(toUtf8(w.form.caption()), "Qelvane");
        EXPECT_TRUE(w.form.currentFileName.empty());
    }
}

}  // namespace
}  // namespace qelvane
