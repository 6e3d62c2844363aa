#pragma once
// A store of many experts for the tests of reads that fail midway, and the damage that makes them fail.

#include "panel/review/Review.h"
#include "panel/store/Sql.h"
#include "panel/store/Store.h"
#include "panel/tests/Samples.h"
#include "testing/TempDir.h"

#include <QRegularExpression>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qelvane::panel::testing {

using namespace Qt::StringLiterals;

constexpr int kCopies = 2000;

// A store of three experts' files, each copied kCopies times under other paths as other experts, so
// that a read takes many pages of SQLite and more than the socket holds of a server's answer.
inline void fillStore(const QString& location, const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    qelvane::testing::writeFile(folder / "a.si",
                                testing::sampleFile([](Form& f) { f.setText(idx::edit1, gbk("甲")); }));
    qelvane::testing::writeFile(folder / "b.si",
                                testing::sampleFile([](Form& f) { f.setText(idx::edit1, gbk("乙")); }));
    qelvane::testing::writeFile(folder / "c.si", testing::sampleFile([](Form& f) {
                                    f.setText(idx::edit1, gbk("丙"));
                                    f.setText(idx::edit26, Text("138"));
                                }));
    {
        const std::unique_ptr<Review> review = Review::open(location, Review::Access::Write).value();
        ASSERT_EQ(review->add({folder}).value().added, 3);
    }
    const std::unique_ptr<Store> store = Store::open(location);
    const QSqlRecord record = store->database().record(u"expert_file"_s);
    QStringList columns;
    for (int i = 0; i < record.count(); ++i) {
        columns << record.fieldName(i);
    }
    columns.removeAll(u"id"_s);
    QStringList copied = columns;
    copied.replaceInStrings(QRegularExpression(u"^path$"_s), u"path || '-' || n"_s);
    copied.replaceInStrings(QRegularExpression(u"^expert_key$"_s), u"expert_key || '-' || n"_s);
    sql::exec(store->database(),
              u"INSERT INTO expert_file (%1) WITH RECURSIVE copy(n) AS "
              "(SELECT 1 UNION ALL SELECT n + 1 FROM copy WHERE n < %2) SELECT %3 FROM expert_file, copy"_s
                  .arg(columns.join(u", "_s))
                  .arg(kCopies)
                  .arg(copied.join(u", "_s)));
}

// Writes bytes over the middle fifth of the file, where the rows' pages are, leaving its header and
// schema whole.
inline void damageMiddle(const std::filesystem::path& file) {
    const auto size = static_cast<std::streamoff>(std::filesystem::file_size(file));
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(size * 3 / 5);
    const std::string garbage(static_cast<std::size_t>(size / 5), '\x5a');
    out.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    ASSERT_TRUE(out.good());
}

}  // namespace qelvane::panel::testing
