// The command line as a secretary uses it: the program run on files, its output, its exit status.

#include "panel/tests/Samples.h"
#include "testing/TempDir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace qelvane::panel {
namespace {

using namespace Qt::StringLiterals;
using qelvane::testing::TempDir;
using qelvane::testing::writeFile;

struct Outcome {
    int status = -1;
    QByteArray out, err;
};

Outcome run(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(QELVANE_PANEL_PROGRAM), arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

QString path(const std::filesystem::path& p) {
    return QString::fromStdString(p.string());
}

class Cli : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_ / "in" / "sub");
        writeFile(dir_ / "in" / "good.si", testing::sampleFile());
        writeFile(dir_ / "in" / "sub" / "faulty.si", testing::sampleFile([](Form& f) {
                      f.setText(idx::edit1, Text());
                      f.setText(idx::edit26, Text("138"));
                  }));
        writeFile(dir_ / "in" / "broken.si", "v3.0\r\n");
        writeFile(dir_ / "in" / "notes.txt", "not looked at");
    }
    TempDir dir_;
};

TEST_F(Cli, CheckStatusTellsTheWorstFile) {
    EXPECT_EQ(run({u"check"_s, path(dir_ / "in" / "good.si")}).status, 0);
    EXPECT_EQ(run({u"check"_s, path(dir_ / "in" / "good.si"), path(dir_ / "in" / "sub")}).status, 1);
    const Outcome all = run({u"check"_s, path(dir_ / "in")});
    EXPECT_EQ(all.status, 2);
    EXPECT_TRUE(all.out.endsWith("共 3 个文件：通过 1，有问题 1，无法读取 1。\n")) << all.out.toStdString();
    // Not a terminal: no progress bar, no control characters.
    EXPECT_FALSE(all.err.contains('\r') || all.err.contains('\x1b')) << all.err.toStdString();
    EXPECT_EQ(run({u"check"_s, path(dir_ / "missing.si")}).status, 2);
}

TEST_F(Cli, CheckAsJsonLines) {
    const Outcome json = run({u"check"_s, u"--format=json"_s, path(dir_ / "in")});
    EXPECT_EQ(json.status, 2);
    EXPECT_EQ(json.err, "共 3 个文件：通过 1，有问题 1，无法读取 1。\n");
    const QList<QByteArray> lines = json.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3);
    std::map<QString, QJsonObject> byName;
    for (const QByteArray& line : lines) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        byName[doc.object().value(u"file"_s).toString().section(u'/', -1)] = doc.object();
    }
    EXPECT_EQ(byName[u"good.si"_s].value(u"ok"_s), QJsonValue(true));
    EXPECT_TRUE(byName[u"good.si"_s].value(u"error"_s).isNull());
    EXPECT_EQ(byName[u"broken.si"_s].value(u"ok"_s), QJsonValue(false));
    EXPECT_FALSE(byName[u"broken.si"_s].value(u"error"_s).toString().isEmpty());
    const QJsonArray faults = byName[u"faulty.si"_s].value(u"faults"_s).toArray();
    ASSERT_EQ(faults.size(), 2);
    EXPECT_EQ(faults[0].toObject().value(u"field"_s), QJsonValue(u"edit1"_s));
    EXPECT_EQ(faults[0].toObject().value(u"label"_s), QJsonValue(u"姓 名"_s));
    EXPECT_EQ(faults[0].toObject().value(u"message"_s), QJsonValue(u"发现未填写项目！"_s));
    EXPECT_EQ(faults[1].toObject().value(u"field"_s), QJsonValue(u"edit26"_s));
    EXPECT_EQ(faults[1].toObject().value(u"message"_s), QJsonValue(u"手机号码应该为11位。"_s));
}

TEST_F(Cli, CheckAsCsvRows) {
    const Outcome csv = run({u"check"_s, u"--format=csv"_s, path(dir_ / "in" / "sub")});
    EXPECT_EQ(csv.status, 1);
    const QList<QByteArray> lines = csv.out.split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "\xEF\xBB\xBF文件,通过,错误,控件,项目,提示\r");
    EXPECT_TRUE(lines[1].endsWith(",false,,edit1,姓 名,发现未填写项目！\r")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(",false,,edit26,手机,手机号码应该为11位。\r")) << lines[2].toStdString();
}

TEST_F(Cli, WrongCommandLinesAreRefused) {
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
    EXPECT_EQ(run({u"--help"_s}).status, 0);
}

TEST_F(Cli, AddTableAndBookletOneAfterTheOther) {
    const QString db = path(dir_ / "panel.sqlite");
    const Outcome added = run({u"add"_s, u"--db"_s, db, path(dir_ / "in")});
    EXPECT_EQ(added.status, 0) << added.err.toStdString();
    EXPECT_EQ(added.out, "新增 3，更新 0，未变 0，已消失 0；其中无法读取 1，找不到 0。\n");
    EXPECT_EQ(run({u"add"_s, u"--db="_s + db, path(dir_ / "in")}).out,
              "新增 0，更新 0，未变 3，已消失 0；其中无法读取 1，找不到 0。\n");
    EXPECT_EQ(run({u"table"_s, u"--db"_s, db, u"-o"_s, path(dir_ / "experts.csv")}).status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "experts.csv"));
    const Outcome booklet =
        run({u"booklet"_s, u"--db"_s, db, u"--passing"_s, u"-o"_s, path(dir_ / "booklet.pdf")});
    EXPECT_EQ(booklet.status, 0) << booklet.err.toStdString();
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
    EXPECT_FALSE(std::filesystem::exists(dir_ / "t.csv"));
}

}  // namespace
}  // namespace qelvane::panel
