/*
 * Runs command-line tools as child processes and turns their standard output into text, a number
 * or a list. Each reader builds the arguments for one tool and hands them to the shared runner,
 * which blocks until the tool ends. Failures are recorded as GoogleTest expectations and not
 * thrown, so a reader carries on with whatever output arrived and its result may be empty as well.
 */
#pragma once
// What the poppler tools read from a PDF: its pages' text, its page count and its bookmarks.

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>

namespace qelvane::testing {

// The standard output of a poppler tool.
inline QString poppler(const QString& tool, const QStringList& arguments) {
    const QString program = QStandardPaths::findExecutable(tool);
    EXPECT_FALSE(program.isEmpty()) << tool.toStdString()
                                    << " is missing (scripts/setup.sh installs poppler-utils)";
    QProcess process;
    process.start(program, arguments);
    // Waits at most 60 seconds; running out of time fails the test but does not leave the
    // function.
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of one page (from 1), laid out as printed.
inline QString pdfPageText(const std::filesystem::path& pdf, int page) {
    // The same number serves as first and last page, which narrows the output to that page.
    const QString n = QString::number(page);
    // The closing "-" sends the text to standard output, where the runner reads it, instead of to
    // a file.
    return poppler(QStringLiteral("pdftotext"),
                   {QStringLiteral("-f"), n, QStringLiteral("-l"), n, QStringLiteral("-layout"),
                    QString::fromStdString(pdf.string()), QStringLiteral("-")});
}

// The text of every page.
inline QString pdfText(const std::filesystem::path& pdf) {
    return poppler(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), QString::fromStdString(pdf.string()), QStringLiteral("-")});
}

inline int pdfPageCount(const std::filesystem::path& pdf) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
            .match(poppler(QStringLiteral("pdfinfo"), {QString::fromStdString(pdf.string())}));
    // "Pages:          12" gives 12; output without such a line gives -1, which no real document
    // can have.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The bookmarks as "page title" lines.
inline QStringList pdfBookmarks(const std::filesystem::path& pdf) {
    // Images are ignored and only page 1 is converted, since nothing but the item elements is read
    // from the output.
    const QString xml = poppler(QStringLiteral("pdftohtml"),
                                {QStringLiteral("-xml"), QStringLiteral("-stdout"), QStringLiteral("-i"),
                                 QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                 QStringLiteral("1"), QString::fromStdString(pdf.string())});
    QStringList items;
    // <item page="3">Results</item> becomes "3 Results". The title runs up to the next "<", and
    // entities such as &amp; stay as they are written in the XML.
    const QRegularExpression item(QStringLiteral("<item page=\"(\\d+)\">([^<]*)</item>"));
    for (auto it = item.globalMatch(xml); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        items << m.captured(1) + QStringLiteral(" ") + m.captured(2);
    }
    return items;
}

}  // namespace qelvane::testing
