// Qt's own texts and dates in Chinese whatever the locale the program is started in: the application
// is made as the programs make theirs, so this file has its own main.

#include "text/qt/QtChinese.h"

#include <QDateTime>
#include <QDir>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <langinfo.h>

#include <clocale>
#include <optional>

namespace qelvane {
namespace {

using namespace Qt::StringLiterals;

// LC_ALL as main found it, or nothing when it was not set; the last test compares the environment
// with it.
std::optional<QByteArray> startLcAll;

TEST(QtChinese, FileDialogsShowChineseKindsAndDates) {
    ASSERT_EQ(installQtChinese(), QString());
    const QDateTime moment(QDate(2026, 3, 4), QTime(5, 6));
    EXPECT_EQ(QLocale::system().toString(moment, QLocale::ShortFormat),
              QLocale(QLocale::Chinese, QLocale::China).toString(moment, QLocale::ShortFormat));
    EXPECT_EQ(QLocale().name(), u"zh_CN"_s);

    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"收到的文件"_s));
    QFileSystemModel model;
    QSignalSpy loaded(&model, &QFileSystemModel::directoryLoaded);
    const QModelIndex root = model.setRootPath(dir.path());
    // The model reads the folder in the background, so its rows are there only once
    // directoryLoaded has arrived.
    ASSERT_TRUE(loaded.wait(10000));
    ASSERT_EQ(model.rowCount(root), 1);
    const QModelIndex folder = model.index(0, 0, root);
    // Column 2 holds the kind of the entry and column 3 the date it was last modified.
    EXPECT_EQ(model.index(0, 2, root).data().toString(), u"文件夹"_s);
    const QString modified = model.index(0, 3, root).data().toString();
    EXPECT_EQ(
        modified,
        QLocale(QLocale::Chinese, QLocale::China).toString(model.lastModified(folder), QLocale::ShortFormat));
}

// Runs after the guard in main has been destroyed, so it sees what the destructor put back.
TEST(QtChinese, TheEnvironmentAndTheCLibraryKeepThePersonsLocale) {
    EXPECT_EQ(qEnvironmentVariableIsSet("LC_ALL") ? std::optional(qgetenv("LC_ALL")) : std::nullopt,
              startLcAll);
    EXPECT_STREQ(nl_langinfo(CODESET), "UTF-8");
}

}  // namespace
}  // namespace qelvane

int main(int argc, char** argv) {
    // Lets the test run without a display, unless the caller has chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Must be read before ChineseSystemLocale is made, since its constructor overwrites LC_ALL.
    if (qEnvironmentVariableIsSet("LC_ALL")) {
        qelvane::startLcAll = qgetenv("LC_ALL");
    }
    // Held in an optional declared outside the block, so that the application is made while the
    // guard lives but outlasts it.
    std::optional<QGuiApplication> application;
    {
        const qelvane::ChineseSystemLocale chinese;
        application.emplace(argc, argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
