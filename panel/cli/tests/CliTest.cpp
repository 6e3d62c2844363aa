// The command line as a secretary uses it: the program run on files, its output, its exit status.

#include "panel/review/tests/ManyExperts.h"
#include "panel/tests/Samples.h"
#include "testing/TempDir.h"
#include "testing/Unprivileged.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace qelvane::panel {
namespace {

using namespace Qt::StringLiterals;
using qelvane::testing::TempDir;
using qelvane::testing::writeFile;

// What one finished run left behind. The status is -1 unless the program exited by itself, so a
// crash matches none of the exit codes expected below.
struct Outcome {
    int status = -1;
    QByteArray out, err;
};

// Starts the program directly, with no shell between, so a path with spaces or Chinese characters
// stays one argument. A run that is not over after 60 seconds is recorded as a failure, and the
// outcome is still returned.
Outcome run(const QStringList& arguments, bool asNobody = false) {
    QProcess process;
    // Root can read a folder of mode 0, so a test about permissions proves nothing as root.
    // Another user is already held back by the mode and is left as is. The change of user happens
    // in the child, so the test itself keeps its rights.
    if (asNobody && ::geteuid() == 0) {
        process.setChildProcessModifier(qelvane::testing::becomeNobodyInChild);
    }
    process.start(QStringLiteral(QELVANE_PANEL_PROGRAM), arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    // QProcess gives a meaningful exit code only after a normal exit, hence the test of
    // exitStatus() first.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

QString path(const std::filesystem::path& p) {
    return QString::fromStdString(p.string());
}

// Gives each test a new folder with one file of each result: good.si passes, sub/faulty.si has
// faults, broken.si cannot be read. The totals expected below (3 files: 1, 1 and 1) come from
// here, so a file added in SetUp changes them in several tests.
class Cli : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_ / "in" / "sub");
        writeFile(dir_ / "in" / "good.si", testing::sampleFile());
        // Two faults, which the tests expect in this order: edit1 is empty, and edit26 has 3
        // digits where 11 are required. It lies in a subfolder, so it is found only if the search
        // goes down into folders.
        writeFile(dir_ / "in" / "sub" / "faulty.si", testing::sampleFile([](Form& f) {
                      f.setText(idx::edit1, Text());
                      f.setText(idx::edit26, Text("138"));
                  }));
        // A first line with nothing after it counts as a file that cannot be read, not as one with
        // faults.
        writeFile(dir_ / "in" / "broken.si", "v3.0\r\n");
        // Were this file not passed over for its extension, the totals would say 4 files instead
        // of 3.
        writeFile(dir_ / "in" / "notes.txt", "not looked at");
    }
    TempDir dir_;
};

// The paths grow worse step by step: a good file gives 0, a faulty one beside it raises this to 1,
// and an unreadable one to 2, although the same folder also holds a faulty file.
TEST_F(Cli, CheckStatusTellsTheWorstFile) {
    EXPECT_EQ(run({u"check"_s, path(dir_ / "in" / "good.si")}).status, 0);
    EXPECT_EQ(run({u"check"_s, path(dir_ / "in" / "good.si"), path(dir_ / "in" / "sub")}).status, 1);
    const Outcome all = run({u"check"_s, path(dir_ / "in")});
    EXPECT_EQ(all.status, 2);
    // Matched at the end, newline included, so the totals must be the last thing the table format
    // prints to standard output.
    EXPECT_TRUE(all.out.endsWith("共 3 个文件：通过 1，有问题 1，无法读取 1。\n")) << all.out.toStdString();
    // Not a terminal: no progress bar, no control characters.
    EXPECT_FALSE(all.err.contains('\r') || all.err.contains('\x1b')) << all.err.toStdString();
    // A path that does not exist counts like a file that cannot be read.
    EXPECT_EQ(run({u"check"_s, path(dir_ / "missing.si")}).status, 2);
}

// A folder that cannot be read is listed and counted as a folder, not as a file that could not be read.
TEST_F(Cli, CheckCountsAFolderItCannotReadApartFromTheFiles) {
    std::filesystem::create_directories(dir_ / "in" / "locked");
    // This form would pass. If the folder could be read after all, the totals would be 4 files and
    // 2 passed, so the numbers below also show that the lock held.
    writeFile(dir_ / "in" / "locked" / "hidden.si", testing::sampleFile());
    ::chmod(dir_.path().c_str(), 0755);
    ::chmod((dir_ / "in" / "locked").c_str(), 0);
    // Run as nobody when the tests run as root. The mode 0755 set on the temporary folder lets
    // that user reach the other files, and mode 0 shuts just the one folder.
    const Outcome checked = run({u"check"_s, path(dir_ / "in")}, true);
    EXPECT_EQ(checked.status, 2);
    EXPECT_TRUE(checked.out.contains(path(dir_ / "in" / "locked").toUtf8())) << checked.out.toStdString();
    EXPECT_TRUE(checked.out.endsWith(
        "共 3 个文件：通过 1，有问题 1，无法读取 1。另有 1 个文件夹无法读取，其中的文件未检查。\n"))
        << checked.out.toStdString();
    const Outcome json = run({u"check"_s, u"--format=json"_s, path(dir_ / "in")}, true);
    EXPECT_EQ(json.status, 2);
    // The folder comes first and has the key "folder" where a file has "file", so a reader of the
    // lines can tell the two apart. The space after the colon is part of what is matched.
    EXPECT_TRUE(
        json.out.startsWith("{\"folder\": \"" + path(dir_ / "in" / "locked").toUtf8() + "\", \"ok\": false"))
        << json.out.toStdString();
    // Counts the lines of files alone: the folder's line is a fourth one and must not be among
    // them.
    EXPECT_EQ(json.out.count("{\"file\": "), 3) << json.out.toStdString();
}

// The table's lines name each fault's control and its label.
TEST_F(Cli, CheckNamesTheFieldsLabelBesideItsControl) {
    const Outcome checked = run({u"check"_s, path(dir_ / "in" / "sub")});
    EXPECT_EQ(checked.status, 1);
    // The four leading spaces and the two between the columns are matched too, so a change of the
    // table's layout shows up here.
    EXPECT_TRUE(checked.out.contains("    edit1  姓名  发现未填写项目！\n")) << checked.out.toStdString();
    EXPECT_TRUE(checked.out.contains("    edit26  手机  手机号码应该为11位。\n"))
        << checked.out.toStdString();
}

// One JSON object a line on standard output, with the totals moved to standard error so that
// everything on standard output can be parsed.
TEST_F(Cli, CheckAsJsonLines) {
    const Outcome json = run({u"check"_s, u"--format=json"_s, path(dir_ / "in")});
    EXPECT_EQ(json.status, 2);
    // Compared whole, so nothing else, such as progress, may be written there when it is not a
    // terminal.
    EXPECT_EQ(json.err, "共 3 个文件：通过 1，有问题 1，无法读取 1。\n");
    // Without trimmed() the newline at the end would give an empty fourth element.
    const QList<QByteArray> lines = json.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3);
    // Keyed by the last part of the path, so this test does not depend on the order in which the
    // files are reported.
    std::map<QString, QJsonObject> byName;
    for (const QByteArray& line : lines) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        byName[doc.object().value(u"file"_s).toString().section(u'/', -1)] = doc.object();
    }
    EXPECT_EQ(byName[u"good.si"_s].value(u"ok"_s), QJsonValue(true));
    // isNull() is false for a key that is absent, so "error" has to be there with the value null
    // even for a file that passes.
    EXPECT_TRUE(byName[u"good.si"_s].value(u"error"_s).isNull());
    EXPECT_EQ(byName[u"broken.si"_s].value(u"ok"_s), QJsonValue(false));
    EXPECT_FALSE(byName[u"broken.si"_s].value(u"error"_s).toString().isEmpty());
    const QJsonArray faults = byName[u"faulty.si"_s].value(u"faults"_s).toArray();
    // Stops the test here if the count is wrong, as the lines below index both elements. They also
    // fix the order, edit1 before edit26.
    ASSERT_EQ(faults.size(), 2);
    EXPECT_EQ(faults[0].toObject().value(u"field"_s), QJsonValue(u"edit1"_s));
    EXPECT_EQ(faults[0].toObject().value(u"label"_s), QJsonValue(u"姓名"_s));
    EXPECT_EQ(faults[0].toObject().value(u"message"_s), QJsonValue(u"发现未填写项目！"_s));
    EXPECT_EQ(faults[1].toObject().value(u"field"_s), QJsonValue(u"edit26"_s));
    EXPECT_EQ(faults[1].toObject().value(u"message"_s), QJsonValue(u"手机号码应该为11位。"_s));
}

// Names in code page 936 bytes, as unpacked from an archive made on Windows: each file is named with a
// stand-in for the bytes that are no UTF-8, and the two stay apart.
TEST_F(Cli, CheckShowsNamesInCodePageBytesWithAStandIn) {
    std::filesystem::create_directories(dir_ / "gbk");
    // On Linux the path keeps these bytes unconverted. The dot is no hex digit and so ends the
    // last escape.
    writeFile(dir_ / "gbk" / std::string("\xD5\xC5\xC8\xFD.si"), testing::sampleFile());
    writeFile(dir_ / "gbk" / std::string("\xC0\xEE\xCB\xC4.si"), testing::sampleFile());
    const Outcome json = run({u"check"_s, u"--format=json"_s, path(dir_ / "gbk")});
    // A name that is not UTF-8 is no fault of the file: both forms pass.
    EXPECT_EQ(json.status, 0) << json.err.toStdString();
    QStringList names;
    for (const QByteArray& line : json.out.trimmed().split('\n')) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        // Qt refuses JSON holding bytes that are not UTF-8, so a name passed through unchanged
        // would fail here.
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        names << doc.object().value(u"file"_s).toString().section(u'/', -1);
    }
    EXPECT_EQ(names, (QStringList{u"\uFFFDC0\uFFFDEE\uFFFDCB\uFFFDC4.si"_s,
                                  u"\uFFFDD5\uFFFDC5\uFFFDC8\uFFFDFD.si"_s}));
}

// One row for each fault: the single faulty file takes two rows, with the path, the result and the
// empty error column repeated.
TEST_F(Cli, CheckAsCsvRows) {
    const Outcome csv = run({u"check"_s, u"--format=csv"_s, path(dir_ / "in" / "sub")});
    EXPECT_EQ(csv.status, 1);
    // Split at the line feed alone, so the carriage return stays on each line and the comparisons
    // below check for CRLF endings.
    const QList<QByteArray> lines = csv.out.split('\n');
    ASSERT_GE(lines.size(), 3);
    // The first three bytes are the UTF-8 byte order mark, by which spreadsheet programs recognise
    // the encoding.
    EXPECT_EQ(lines[0], "\xEF\xBB\xBF文件,通过,错误,控件,项目,提示\r");
    EXPECT_TRUE(lines[1].endsWith(",false,,edit1,姓名,发现未填写项目！\r")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(",false,,edit26,手机,手机号码应该为11位。\r")) << lines[2].toStdString();
}

TEST_F(Cli, WrongCommandLinesAreRefused) {
    // The first three begin with --db and so take the way to the window; they are refused before
    // it is started. The last three pass through the store's program, which replaces this process,
    // so the status 64 seen here is that program's own.
    const std::vector<QStringList> wrong = {
        {u"--db"_s},
        {u"--db=x.sqlite"_s, u"stray"_s},
        {u"--db"_s, u"x.sqlite"_s, u"--passing"_s},
        {u"inspect"_s, u"x"_s},
        {u"check"_s},
        {u"check"_s, u"--format=xml"_s, u"x"_s},
        {u"check"_s, u"--threads=many"_s, u"x"_s},
        {u"check"_s, u"--colour"_s, u"x"_s},
        {u"table"_s, u"--db"_s},
        {u"table"_s, u"-o"_s, u"experts.ods"_s},
        {u"booklet"_s},
    };
    for (const QStringList& arguments : wrong) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const Outcome refused = run(arguments);
        EXPECT_EQ(refused.status, 64);
        EXPECT_FALSE(refused.err.isEmpty());
    }
    // Help that was asked for is no error, unlike the usage text printed with a refusal.
    EXPECT_EQ(run({u"--help"_s}).status, 0);
}

// A path named that is not there is named in the message and makes the exit status say so; what is
// there is added all the same.
TEST_F(Cli, AddNamesWhatItCannotFind) {
    // No store is there yet: add creates it, while the commands that read refuse to.
    const QString db = path(dir_ / "panel.sqlite");
    const Outcome added =
        run({u"add"_s, u"--db"_s, db, path(dir_ / "nosuch") + u"/"_s, path(dir_ / "in" / "good.si")});
    EXPECT_EQ(added.status, 2);
    // The text matched stops before the closing quotation mark, so it holds whether or not the
    // message keeps the slash given at the end of the path.
    EXPECT_TRUE(QString::fromUtf8(added.err).contains(u"找不到“%1"_s.arg(path(dir_ / "nosuch"))))
        << added.err.toStdString();
    // The path not found has a count of its own and is not among the unreadable files, which stay
    // at 0.
    EXPECT_EQ(added.out,
              "文件：新增 1 个，更新 0 个，未变 0 个，已消失 0 个；其中无法读取 0 个，找不到 1 "
              "个。库中现有专家 1 位，文件 1 个。\n");
}

// A store whose pages are damaged where the rows are: the table and the booklet stop with the reason and
// a failing status, and the files written before stay as they were.
TEST_F(Cli, AReadThatFailsMidwayExitsWithTheReasonAndLeavesTheOldFile) {
    const QString db = path(dir_ / "panel.sqlite");
    testing::fillStore(db, dir_ / "many");
    // Damaged only after filling, so that writing succeeds and the reading commands are the first
    // to meet it.
    testing::damageMiddle(dir_ / "panel.sqlite");
    for (const char* command : {"table", "booklet"}) {
        SCOPED_TRACE(command);
        // The extension has to suit the command; otherwise it would be refused with status 64
        // before any row is read.
        const auto output = dir_ / (std::string(command) == "table" ? "old.xlsx" : "old.pdf");
        writeFile(output, "written before");
        const Outcome failed = run({QString::fromLatin1(command), u"--db"_s, db, u"-o"_s, path(output)});
        // Status 1 is for work that failed, 64 for a command line that is wrong.
        EXPECT_EQ(failed.status, 1);
        EXPECT_TRUE(QString::fromUtf8(failed.err).contains(u"读到中途时出错"_s)) << failed.err.toStdString();
        EXPECT_TRUE(failed.out.isEmpty()) << failed.out.toStdString();
        EXPECT_EQ(qelvane::testing::readFile(output), "written before");
    }
}

// The steps share one store and build on each other, so their order matters: add, add again, then
// the outputs made from it.
TEST_F(Cli, AddTableAndBookletOneAfterTheOther) {
    const QString db = path(dir_ / "panel.sqlite");
    const Outcome added = run({u"add"_s, u"--db"_s, db, path(dir_ / "in")});
    // Unlike check, add succeeds with an unreadable file among its input: broken.si is stored and
    // shows up in the counts.
    EXPECT_EQ(added.status, 0) << added.err.toStdString();
    // Files and experts apart: the file without a name is no expert.
    EXPECT_EQ(added.out,
              "文件：新增 3 个，更新 0 个，未变 0 个，已消失 0 个；其中无法读取 1 个。库中现有专家 2 "
              "位，文件 3 个。\n");
    // Nothing has changed on disk, so all 3 files count as unchanged and none is stored twice.
    // This call also covers the spelling --db=value.
    EXPECT_EQ(run({u"add"_s, u"--db="_s + db, path(dir_ / "in")}).out,
              "文件：新增 0 个，更新 0 个，未变 3 个，已消失 0 个；其中无法读取 1 个。库中现有专家 2 "
              "位，文件 3 个。\n");
    const Outcome table = run({u"table"_s, u"--db"_s, db, u"-o"_s, path(dir_ / "experts.csv")});
    EXPECT_EQ(table.status, 0);
    EXPECT_EQ(QString::fromUtf8(table.out), u"已写入 2 人到“%1”。\n"_s.arg(path(dir_ / "experts.csv")));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "experts.csv"));
    // With --passing, one of the 2 people in the table is left: faulty.si does not pass the check.
    const Outcome booklet =
        run({u"booklet"_s, u"--db"_s, db, u"--passing"_s, u"-o"_s, path(dir_ / "booklet.pdf")});
    EXPECT_EQ(booklet.status, 0) << booklet.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(booklet.out), u"已写入 1 人到“%1”。\n"_s.arg(path(dir_ / "booklet.pdf")));
    EXPECT_EQ(qelvane::testing::readFile(dir_ / "booklet.pdf").substr(0, 5), "%PDF-");
    const Outcome noStore = run({u"table"_s, u"--db"_s, path(dir_ / "no" / "such" / "\x01" / "x.sqlite"),
                                 u"-o"_s, path(dir_ / "missing" / "t.csv")});
    EXPECT_EQ(noStore.status, 1);
    // A store that is not there is not made anew by reading from it.
    const Outcome mistyped =
        run({u"table"_s, u"--db"_s, path(dir_ / "panle.sqlite"), u"-o"_s, path(dir_ / "t.csv")});
    EXPECT_EQ(mistyped.status, 1);
    EXPECT_TRUE(QString::fromUtf8(mistyped.err).contains(u"不存在"_s)) << mistyped.err.toStdString();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "panle.sqlite"));
    // Nor may a failed read leave an output file behind.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "t.csv"));
}

TEST_F(Cli, TableAndBookletNeverWriteOverTheStoreAndTakeOnlyTheirOwnExtension) {
    const std::filesystem::path store = dir_ / "s.sqlite";
    ASSERT_EQ(run({u"add"_s, u"--db"_s, path(store), path(dir_ / "in")}).status, 0);
    // The name has the extension a booklet needs, so the extension alone would let it through;
    // that it is the store shows only when the link is followed.
    std::filesystem::create_symlink(store, dir_ / "link.pdf");
    // The whole content, taken once the store is filled, so that a write by any of the refused
    // commands shows at the end.
    const std::string before = qelvane::testing::readFile(store);
    struct Case {
        QStringList arguments;
        QString said;  // part of the message
    };
    // The first three have a wrong extension too, yet must be told about the store, the graver
    // reason. The name ending in -wal is the log SQLite keeps beside a database, and writing there
    // could harm the store just as well.
    const std::vector<Case> refused = {
        {{u"booklet"_s, u"-o"_s, path(store)}, u"评审库本身"_s},
        {{u"table"_s, u"-o"_s, path(store)}, u"评审库本身"_s},
        {{u"table"_s, u"-o"_s, path(dir_ / "s.sqlite-wal")}, u"评审库本身"_s},
        {{u"booklet"_s, u"-o"_s, path(dir_ / "link.pdf")}, u"评审库本身"_s},
        {{u"booklet"_s, u"-o"_s, path(dir_ / "名册")}, u".pdf"_s},
        {{u"table"_s, u"-o"_s, path(dir_ / "名册.pdf")}, u".xlsx 或 .csv"_s},
        {{u"table"_s, u"-o"_s, path(dir_ / "t.csv"), u"extra"_s}, u"多余的参数“extra”"_s},
        {{u"booklet"_s, u"-o"_s, path(dir_ / "b.pdf"), u"extra"_s}, u"多余的参数“extra”"_s},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        // The store is named last, so this also shows that options are accepted after a stray
        // argument.
        const Outcome outcome = run(QStringList(c.arguments) << u"--db"_s << path(store));
        EXPECT_EQ(outcome.status, 64);
        EXPECT_TRUE(QString::fromUtf8(outcome.err).contains(c.said)) << outcome.err.toStdString();
    }
    EXPECT_EQ(qelvane::testing::readFile(store), before);
    for (const char* name : {"名册", "t.csv", "b.pdf"}) {
        EXPECT_FALSE(std::filesystem::exists(dir_ / name)) << name;
    }
    // The counterpart: the same table command without the extra argument succeeds, so it was that
    // argument that had it refused.
    EXPECT_EQ(run({u"table"_s, u"--db"_s, path(store), u"-o"_s, path(dir_ / "t.csv")}).status, 0);
}

TEST_F(Cli, ATemporaryFolderThatCannotTakeTheWorkIsNamedAndTheOutputLeftAlone) {
    std::filesystem::create_directories(dir_ / "many");
    for (int n = 0; n < 300; ++n) {
        writeFile(dir_ / "many" / (std::to_string(n) + ".si"), testing::sampleFile([&](Form& f) {
                      // Adding to 100000000 keeps the number at nine digits, eleven with the 13 in
                      // front: file 0 gets 13100000000 and file 299 gets 13100000299. Each is
                      // valid, and no two forms are alike.
                      f.setText(idx::edit26, Text("13" + std::to_string(100000000 + n)));
                  }));
    }
    const QString db = path(dir_ / "s.sqlite");
    // Filled before any limit is set, as the limit below holds only for the processes started
    // under it.
    ASSERT_EQ(run({u"add"_s, u"--db"_s, db, path(dir_ / "many")}).status, 0);
    // A folder of its own, empty at the start, so whatever is found in it later was left by the
    // commands.
    const std::filesystem::path temporary = dir_ / "tmp";
    std::filesystem::create_directory(temporary);
    writeFile(dir_ / "old.xlsx", "the old table");
    // Files of at most 128 KB, as a nearly full folder would take: the temporary file fails first.
    for (const QStringList& command : {QStringList{u"table"_s, u"-o"_s, path(dir_ / "old.xlsx")},
                                       QStringList{u"booklet"_s, u"-o"_s, path(dir_ / "new.pdf")}}) {
        SCOPED_TRACE(command.join(u' ').toStdString());
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"TMPDIR"_s, path(temporary));
        environment.insert(u"XDG_RUNTIME_DIR"_s, path(dir_.path()));
        process.setProcessEnvironment(environment);
        // POSIX counts ulimit -f in blocks of 512 bytes, so 256 blocks are 131072 bytes. Going
        // beyond that normally kills the process with SIGXFSZ; ignored here, and still ignored
        // after exec, it lets the write fail with an error the program can report. The first word
        // after the script becomes $0, the program, and the rest its arguments. Through exec, the
        // exit code is the program's and not the shell's.
        process.start(u"/bin/sh"_s, QStringList{u"-c"_s, u"trap '' XFSZ; ulimit -f 256; exec \"$0\" \"$@\""_s,
                                                QStringLiteral(QELVANE_PANEL_PROGRAM)}
                                        << command << u"--db"_s << db);
        ASSERT_TRUE(process.waitForFinished(60000));
        const QString said = QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(process.exitCode(), 1) << said.toStdString();
        EXPECT_TRUE(said.contains(u"临时文件夹“%1”"_s.arg(path(temporary)))) << said.toStdString();
        // A run that fails must also remove its unfinished temporary file; whatever is still there
        // is reported by name.
        for (const auto& left : std::filesystem::directory_iterator(temporary)) {
            ADD_FAILURE() << "left behind: " << left.path();
        }
    }
    EXPECT_EQ(qelvane::testing::readFile(dir_ / "old.xlsx"), "the old table");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "new.pdf"));
}

}  // namespace
}  // namespace qelvane::panel
