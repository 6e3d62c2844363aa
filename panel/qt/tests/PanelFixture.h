#pragma once
// A panel window over a store of its own (SQLite in a temporary folder, or a PostgreSQL database of
// the test server) and a folder of expert files to add to it.

#include "form/Catalogue.h"
#include "panel/qt/ExpertModel.h"
#include "panel/qt/PanelWindow.h"
#include "panel/tests/Samples.h"
#include "testing/TempDir.h"
#include "text/qt/QtText.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

// Qt's QTRY_ macros tell their failure to Qt Test, which a GoogleTest run does not hear, so a condition
// that never comes true would pass unseen: these wait for it as long and then fail the test.
#define EXPECT_SOON(condition)                                                        \
    EXPECT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(condition); }, 20000)) \
        << "never came true: " #condition
#define ASSERT_SOON(condition)                                                        \
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(condition); }, 20000)) \
        << "never came true: " #condition
#define EXPECT_SOON_EQ(actual, expected)     \
    do {                                     \
        EXPECT_SOON((actual) == (expected)); \
        EXPECT_EQ(actual, expected);         \
    } while (false)

namespace qelvane::panel::testing {

struct Expert {
    const char* file;
    const char* name;
    int province;        // item of ComboBox9
    const char* mobile;  // eleven digits pass, fewer fail the check
};

// The province's text as the drop-down shows it.
inline QString provinceText(int item) {
    return fromSource(entryCatalogue()[idx::ComboBox9].items[static_cast<std::size_t>(item)]);
}

inline std::string expertBytes(const Expert& e) {
    return sampleFile([&](Form& f) {
        f.setText(idx::edit1, gbk(e.name));
        f.setItemIndex(idx::ComboBox9, e.province);
        f.setText(idx::edit26, Text(e.mobile));
    });
}

class PanelFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, fromPath(dir_ / "settings"));
        QCoreApplication::setOrganizationName(QStringLiteral("Qelvane"));
        QCoreApplication::setApplicationName(QStringLiteral("QelvanePanelTest"));
        std::filesystem::create_directories(folder());
    }
    void TearDown() override {
        window_.reset();
        QSettings().clear();
    }

    std::filesystem::path folder() const { return dir_ / "files"; }
    QString sqlite() const { return fromPath(dir_ / "panel.sqlite"); }
    void write(const Expert& e) const { qelvane::testing::writeFile(folder() / e.file, expertBytes(e)); }

    // Opens the window over `location` and adds the folder to it, waiting until that is done.
    PanelWindow& openAndAdd(const QString& location) {
        window_ = std::make_unique<PanelWindow>(location);
        window_->show();
        addAndWait();
        return *window_;
    }
    void addAndWait() { addAndWaitFor(folder()); }
    void addAndWaitFor(const std::filesystem::path& path) {
        QSignalSpy finished(window_.get(), &PanelWindow::addingFinished);
        EXPECT_TRUE(window_->addPaths({fromPath(path)}));
        EXPECT_TRUE(finished.wait(60000));
        EXPECT_EQ(finished.front().at(1).toString(), QString());
        settle();
    }
    // Waits until the table has been counted and every row of it read by the model's thread.
    void settle() const {
        const ExpertModel* model = window_->model();
        ASSERT_NE(model, nullptr);
        ASSERT_SOON(!model->counting());
        const auto allRead = [model] {
            bool all = true;
            for (int row = 0; row < model->rowCount(); ++row) {
                all = model->fileAt(row).has_value() && all;  // asks for every page not read yet
            }
            return all;
        };
        ASSERT_SOON(allRead());
    }
    // The texts of a column, row by row.
    QStringList column(int c) const {
        settle();
        QStringList texts;
        const ExpertModel& model = *window_->model();
        for (int row = 0; row < model.rowCount(); ++row) {
            texts << model.index(row, c).data().toString();
        }
        return texts;
    }
    int rowNamed(const QString& name) const {
        return static_cast<int>(column(ExpertModel::NameColumn).indexOf(name));
    }

    qelvane::testing::TempDir dir_;
    std::unique_ptr<PanelWindow> window_;
};

}  // namespace qelvane::panel::testing
