// The preview's report file and PDF, saved or printed to a file, go through the file layer: a failed save
// leaves the file that was there exactly as it was, a PDF streams into the file, and opening refuses what is
// not a regular file.

#include "report/Build.h"
#include "report/Template.h"
#include "report/qt/PageRenderer.h"
#include "report/qt/PreviewWindow.h"
#include "report/qt/Printing.h"
#include "testing/FailingDisk.h"
#include "testing/TempDir.h"
#include "testing/Unprivileged.h"
#include "text/qt/QtText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QPrinter>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

namespace qelvane::report {
namespace {

using testing::FailingDisk;
using testing::namesIn;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Builds a report of the wanted length by repeating its first page, so the page count does not
// depend on how much text the form holds.
PreparedReport preparedReport(int pages) {
    Form form;
    form.setText(idx::edit1, gbk("张三"));
    form.setText(idx::Memo1, gbk("工作单位的成就。\r\n第二行。"));
    Report report = loadTemplate();
    buildReport(report, form);
    PreparedReport prepared = prepareReport(report).value();
    // This has to be a copy: assign replaces the container's elements, and its argument must not
    // refer to one of them.
    const PreparedPage page = prepared.pages.front();
    prepared.pages.assign(static_cast<std::size_t>(pages), page);
    return prepared;
}

QString qPath(const std::filesystem::path& path) {
    return fromPath(path);
}

std::string errorText(const Result<>& result) {
    return result ? std::string("no error") : toUtf8(result.error().message());
}

// How the preview writes a file: saved as a report file or a PDF, or printed to a PDF file as the print
// dialog's "print to file" does.
enum class Route { SavedPdf, SavedReport, PrintedPdf };

// Each of the three routes meets each of the four failures, every time in a new folder with an
// earlier file in it.
TEST(SavingTheReport, AFailedSaveLeavesTheExistingFileExactlyAsItWas) {
    const PreparedReport report = preparedReport(3);
    const PreviewWindow window(report, loadTemplate().settings, Zoom{});
    // For the two saved kinds the window receives only a path, so the extension is all that tells
    // a PDF from a report file. Printing instead needs a printer set up for PDF output, and takes
    // the pages by index.
    const auto write = [&](Route route, const std::filesystem::path& path, FileSystem& files) {
        if (route != Route::PrintedPdf) {
            return window.saveTo(qPath(path), files);
        }
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(qPath(path));
        const int pages[] = {0, 1, 2};
        return printPages(printer, report, pages, files);
    };
    struct Case {
        const char* name;
        // Sets the fault on a new FailingDisk; the folder cases leave it untouched because their
        // failure comes from the real file system.
        std::function<void(FailingDisk&)> disk;
        const char* folder;  // where the file is saved, inside the test's folder
        bool asNobody;
        // The %1 stands for the full target path, filled in before the comparison.
        const char* message;
    };
    const Case cases[] = {
        {"disk full midway",
         [](FailingDisk& disk) {
             disk.chunk = 100;
             disk.capacity = 1000;
         },
         "", false, "无法写入文件“%1”。磁盘空间不足。"},
        {"flush fails", [](FailingDisk& disk) { disk.flushFails = true; }, "", false,
         "无法写入文件“%1”。设备 I/O 错误。"},
        {"missing folder", [](FailingDisk&) {}, "没有的文件夹", false,
         "无法创建文件“%1”。系统找不到指定的路径。"},
        {"read-only folder", [](FailingDisk&) {}, "只读", true, "无法创建文件“%1”。拒绝访问。"},
    };
    for (const Route route : {Route::SavedPdf, Route::SavedReport, Route::PrintedPdf}) {
        const char* extension = route == Route::SavedReport ? ".qvr" : ".pdf";
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + extension +
                         (route == Route::PrintedPdf ? " printed" : ""));
            TempDir dir;
            ::chmod(dir.path().c_str(), 0755);
            // Mode 0555 lets the folder be entered but no file be created in it. The outer folder
            // has 0755 so that another user can get this far.
            std::filesystem::create_directory(dir / "只读");
            ::chmod((dir / "只读").c_str(), 0555);
            const auto existing = dir / (std::string("专家") + extension);
            writeFile(existing, "the report saved before");
            // With no folder named, the save aims at the existing file itself. Otherwise it aims
            // at a file of the same name inside that folder, and the existing one must merely stay
            // untouched.
            const auto target = c.folder[0] == '\0' ? existing : dir / c.folder / existing.filename();
            // Taken after the set-up and before the save, so any name that appears or disappears
            // later comes from the save.
            const std::set<std::string> before = namesIn(dir.path());
            FailingDisk disk;
            c.disk(disk);
            Result<> saved;
            if (c.asNobody) {
                // Permission bits do not hold back root, so the refusal needs an ordinary user.
                // The block ends the switch before the checks read the folder.
                testing::AsNobody nobody;
                saved = write(route, target, disk);
            } else {
                saved = write(route, target, disk);
            }
            ASSERT_FALSE(saved);
            EXPECT_EQ(toQString(saved.error().message()), QString::fromUtf8(c.message).arg(qPath(target)));
            EXPECT_EQ(readFile(existing), "the report saved before");
            EXPECT_EQ(namesIn(dir.path()), before) << "no temporary file is left";
        }
    }
}

// Records how the bytes reach the file.
class RecordingFiles : public NativeFileSystem {
  public:
    std::size_t writes = 0;
    std::size_t largest = 0;
    std::size_t total = 0;

    long writeSome(int fd, const char* data, std::size_t size) override {
        ++writes;
        // Counts the size asked for, not the number of bytes the system accepted.
        largest = std::max(largest, size);
        total += size;
        return NativeFileSystem::writeSome(fd, data, size);
    }
};

TEST(SavingTheReport, APdfStreamsIntoTheFile) {
    TempDir dir;
    const PreviewWindow window(preparedReport(60), loadTemplate().settings, Zoom{});
    RecordingFiles files;
    const auto path = dir / "long.pdf";
    const Result<> saved = window.saveTo(qPath(path), files);
    ASSERT_TRUE(saved) << errorText(saved);
    const std::string pdf = readFile(path);
    // As total adds up requested sizes, a short write followed by a retry would make it exceed the
    // file's size. Equality means each byte was handed over once.
    EXPECT_EQ(pdf.size(), files.total);
    EXPECT_TRUE(pdf.starts_with("%PDF-") && pdf.ends_with("%%EOF\n"));
    // Sixty pages must take more than sixty writes, and the next check keeps the largest below a
    // tenth of the whole, so a PDF built in memory and written at once fails both.
    EXPECT_GT(files.writes, 60u);
    EXPECT_LT(files.largest, files.total / 10) << "no write carries a large part of the file";
}

TEST(OpeningAReport, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
    TempDir dir;
    const auto pipe = dir / "p.qvr";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    // Reading this device never reaches an end, and the link gives it an ordinary report name.
    std::filesystem::create_symlink("/dev/zero", dir / "x.qvr");
    std::filesystem::create_directory(dir / "folder.qvr");
    // Were the pipe opened to wait for a writer, this writer comes after a while, so that the test
    // fails instead of hanging.
    std::atomic<bool> done = false;
    std::thread writer([&] {
        while (!done) {
            // Opening a pipe for writing with O_NONBLOCK fails while nobody has it open for
            // reading. The loop therefore retries every 50 milliseconds and succeeds only once a
            // reader is there, which releases that reader.
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    // Kept for comparison: after each refusal the window must still hold this report.
    const PreparedReport shown = preparedReport(1);
    PreviewWindow window(shown, loadTemplate().settings, Zoom{});
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"p.qvr", "这不是普通文件（可能是设备、管道或套接字）。"},
        {"x.qvr", "这不是普通文件（可能是设备、管道或套接字）。"},
        {"folder.qvr", "这是一个文件夹，不是文件。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<> opened = window.openFrom(qPath(dir / c.name));
        ASSERT_FALSE(opened);
        EXPECT_EQ(
            toQString(opened.error().message()),
            QStringLiteral("无法打开文件“%1”。").arg(qPath(dir / c.name)) + QString::fromUtf8(c.reason));
        EXPECT_EQ(window.report(), shown);
    }
    // Must come before the join: when no reader ever opened the pipe, this flag is the only thing
    // that ends the writer's loop.
    done = true;
    writer.join();
}

}  // namespace
}  // namespace qelvane::report
