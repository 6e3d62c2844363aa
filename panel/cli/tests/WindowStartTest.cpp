// The commands never load Qt Widgets; without a command qelvane-panel hands over to the window's program.

#include "panel/tests/Samples.h"
#include "testing/TempDir.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qelvane::panel {
namespace {

using namespace Qt::StringLiterals;
using qelvane::testing::TempDir;
using qelvane::testing::writeFile;

QString path(const std::filesystem::path& p) {
    return QString::fromStdString(p.string());
}

// As in the command line's tests, -1 stands for a program that did not exit normally.
struct Outcome {
    int status = -1;
    QByteArray out, err;
};

// The environment given replaces the inherited one entirely, so callers start from the system's
// and change single variables. The wait is checked with EXPECT because ASSERT cannot be used in a
// function that returns a value.
Outcome run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

// Looks twice, since neither way is enough alone: ldd lists the libraries a program is linked to,
// and the loader's trace also shows those opened while it runs.
TEST(PanelCommands, LoadNoQtWidgetsNorPrinting) {
    const QString program = QStringLiteral(QELVANE_PANEL_PROGRAM);
    // qelvane-panel itself, which checks files, loads Qt Core alone; the store's commands also Gui and Sql.
    struct Linked {
        QString program;
        // The names to be absent have no ending and so match any form of the library. Those to be
        // present prove that ldd listed something; on empty output the checks for absence would
        // pass by themselves.
        std::vector<const char*> loaded, notLoaded;
    };
    const Linked programs[] = {
        {program, {"libQt6Core.so"}, {"libQt6Gui", "libQt6Sql", "libQt6Widgets", "libQt6PrintSupport"}},
        {QStringLiteral(QELVANE_STORE_PROGRAM),
         {"libQt6Gui.so", "libQt6Sql.so"},
         {"libQt6Widgets", "libQt6PrintSupport"}},
    };
    for (const Linked& each : programs) {
        SCOPED_TRACE(each.program.toStdString());
        const Outcome linked = run(u"ldd"_s, {each.program}, QProcessEnvironment::systemEnvironment());
        ASSERT_EQ(linked.status, 0) << linked.err.toStdString();
        for (const char* library : each.loaded) {
            EXPECT_TRUE(linked.out.contains(library)) << library << "\n" << linked.out.toStdString();
        }
        for (const char* library : each.notLoaded) {
            EXPECT_FALSE(linked.out.contains(library)) << library << "\n" << linked.out.toStdString();
        }
    }

    // Nor do they open them on the way (a plugin that needs them), each command as it really runs.
    TempDir dir;
    std::filesystem::create_directories(dir / "in");
    writeFile(dir / "in" / "good.si", testing::sampleFile());
    const QString db = path(dir / "panel.sqlite");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Makes the glibc loader report the files it handles on standard error. The variable survives
    // exec, so for the store's commands the trace covers both programs.
    environment.insert(u"LD_DEBUG"_s, u"files"_s);
    // Lets Qt Gui start on a machine without a display.
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    // The order matters: add creates the store that table and booklet read.
    const std::vector<QStringList> commands = {
        {u"check"_s, path(dir / "in")},
        {u"add"_s, u"--db"_s, db, path(dir / "in")},
        {u"table"_s, u"--db"_s, db, u"-o"_s, path(dir / "t.xlsx")},
        {u"booklet"_s, u"--db"_s, db, u"-o"_s, path(dir / "b.pdf")},
    };
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.front().toStdString());
        const Outcome ran = run(program, command, environment);
        EXPECT_EQ(ran.status, 0);
        EXPECT_TRUE(ran.err.contains("libQt6Core.so")) << "the loader's trace is missing";
        EXPECT_FALSE(ran.err.contains("libQt6Widgets")) << ran.err.toStdString();
        EXPECT_FALSE(ran.err.contains("libQt6PrintSupport")) << ran.err.toStdString();
    }
}

// qelvane-panel copied into a folder of its own, with or without a window's program beside it.
struct WindowCase {
    const char* name;
    bool windowBeside;
};

class WindowStart : public ::testing::TestWithParam<WindowCase> {};

// Runs qelvane-panel with --db and a value, which names no command and so leads to the window.
TEST_P(WindowStart, WithoutACommand) {
    TempDir dir;
    const std::filesystem::path panel = dir / "qelvane-panel";
    // A copy and not a link: the program finds its folder through /proc/self/exe, which names the
    // real file, so a link would lead back to the build folder and whatever window program lies
    // there.
    std::filesystem::copy_file(QELVANE_PANEL_PROGRAM, panel);
    if (GetParam().windowBeside) {
        // Stands for the window: says what it was given and where it runs.
        writeFile(dir / "qelvane-panel-window", "#!/bin/sh\necho \"$0\" \"$@\"; pwd\n");
        ::chmod((dir / "qelvane-panel-window").c_str(), 0755);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With nothing beside it the program falls back to the search path; this keeps an installed
    // window from being found. The script still works, as it names /bin/sh in full and uses only
    // what the shell has built in.
    environment.insert(u"PATH"_s, u"/nonexistent"_s);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(path(dir.path()));
    process.start(path(panel), {u"--db"_s, u"其他.sqlite"_s});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    if (GetParam().windowBeside) {
        EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
        // The first line shows the path the script was started by and the arguments unchanged, the
        // second that the working folder was kept, on which a relative store name depends.
        EXPECT_EQ(out,
                  path(dir / "qelvane-panel-window") + u" --db 其他.sqlite\n"_s + path(dir.path()) + u"\n"_s);
    } else {
        EXPECT_EQ(process.exitCode(), 1);
        EXPECT_TRUE(out.isEmpty());
        EXPECT_TRUE(err.contains(u"没有安装评审汇总窗口"_s) &&
                    err.contains(u"请安装软件包 qelvane-panel-window"_s))
            << err.toStdString();
    }
}

// The case's name becomes the end of the test's name, where GoogleTest accepts only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Panel, WindowStart,
                         ::testing::Values(WindowCase{"WindowBeside", true}, WindowCase{"NoWindow", false}),
                         [](const auto& test) { return std::string(test.param.name); });

// qelvane-panel hands the store's commands to their program with all their arguments: beside it (as in
// the build) or in its folder of the installed package; without it, it says that the installation is
// incomplete.
TEST(PanelCommands, TheStoresCommandsGoToTheirProgram) {
    struct Case {
        const char* what;
        const char* storeProgramFolder;  // from qelvane-panel's folder; none: not installed
    };
    // The folder "." gives bin/. and so the program's own folder; a null pointer means that no
    // store program is written at all.
    const Case cases[] = {{"beside", "."}, {"installed", QELVANE_STORE_PROGRAM_FOLDER}, {"missing", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::filesystem::create_directories(dir / "bin");
        const std::filesystem::path panel = dir / "bin" / "qelvane-panel";
        std::filesystem::copy_file(QELVANE_PANEL_PROGRAM, panel);
        if (c.storeProgramFolder != nullptr) {
            const std::filesystem::path folder = dir / "bin" / c.storeProgramFolder;
            std::filesystem::create_directories(folder);
            // Stands for the store's program: says what it was given.
            writeFile(folder / "qelvane-panel-store", "#!/bin/sh\necho \"$@\"\n");
            ::chmod((folder / "qelvane-panel-store").c_str(), 0755);
        }
        // The system's search path can stay, unlike in the window's test: the store's program is
        // looked for in its two folders alone, so an installed one cannot answer in the last case.
        const Outcome ran = run(path(panel), {u"add"_s, u"--db"_s, u"评审.sqlite"_s, u"收到的 文件"_s},
                                QProcessEnvironment::systemEnvironment());
        const QString err = QString::fromUtf8(ran.err);
        if (c.storeProgramFolder != nullptr) {
            EXPECT_EQ(ran.status, 0) << err.toStdString();
            EXPECT_EQ(QString::fromUtf8(ran.out), u"add --db 评审.sqlite 收到的 文件\n"_s);
        } else {
            EXPECT_EQ(ran.status, 1);
            EXPECT_TRUE(ran.out.isEmpty());
            EXPECT_TRUE(err.contains(u"无法启动命令 add 的程序 qelvane-panel-store"_s) &&
                        err.contains(u"请重新安装软件包 qelvane-panel"_s))
                << err.toStdString();
        }
    }
}

// Starts the window's program directly, so it has to check its arguments itself. The usage text
// matched is its own and not that of qelvane-panel.
TEST(WindowProgram, RefusesWhatIsNotAStore) {
    for (const QStringList& arguments :
         std::vector<QStringList>{{u"--db"_s}, {u"stray"_s}, {u"--passing"_s}}) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const Outcome refused =
            run(QStringLiteral(QELVANE_WINDOW_PROGRAM), arguments, QProcessEnvironment::systemEnvironment());
        EXPECT_EQ(refused.status, 64);
        EXPECT_TRUE(QString::fromUtf8(refused.err).contains(u"用法：qelvane-panel-window"_s));
    }
}

}  // namespace
}  // namespace qelvane::panel
