#include "panel/OutputPath.h"
#include "panel/Progress.h"
#include "panel/cli/Commands.h"
#include "panel/review/Intake.h"
#include "panel/store/Store.h"
#include "panel/store/TableExport.h"
#include "text/qt/QtText.h"

#include <filesystem>
#include <iostream>
#include <memory>

namespace qelvane::panel {

using namespace Qt::StringLiterals;
QString storeLocation(const Arguments& arguments) {
    const std::optional<std::string> db = arguments.option("db");
    return db ? QString::fromStdString(*db) : Store::defaultLocation();
}

std::unique_ptr<Store> openStoreToRead(const Arguments& arguments) {
    return Store::openExisting(storeLocation(arguments));
}

int runAdd(const std::vector<std::string>& args) {
    const std::optional<Arguments> arguments = commandArguments("add", args, {{"db", "threads"}, {}});
    if (!arguments) {
        return kUsageStatus;
    }
    const std::optional<unsigned> threads = threadsOption(*arguments);
    if (!threads) {
        return kUsageStatus;
    }
    if (arguments->paths.empty()) {
        std::cerr << "qelvane-panel add：请给出要加入的文件或文件夹。\n";
        return kUsageStatus;
    }
    try {
        const std::unique_ptr<Store> store = Store::open(storeLocation(*arguments));
        std::unique_ptr<ProgressBar> progress;
        ScanOptions options;
        options.threads = *threads;
        options.started = [&](std::size_t total) { progress = std::make_unique<ProgressBar>("加入", total); };
        options.fileDone = [&] { progress->advance(); };
        const std::vector<std::filesystem::path> paths(arguments->paths.begin(), arguments->paths.end());
        const Result<ScanSummary> added = Intake(*store).addFiles(paths, options);
        progress.reset();
        if (!added) {
            std::cerr << "qelvane-panel add：" << toUtf8(added.error().message()) << "\n";
            return 1;
        }
        const ScanSummary& s = added.value();
        std::cout << "新增 " << s.added << "，更新 " << s.updated << "，未变 " << s.unchanged << "，已消失 "
                  << s.vanished << "；其中无法读取 " << s.unreadable << "，找不到 " << s.missing << "。\n";
        for (const QString& folder : s.unreadFolders) {
            std::cerr << "qelvane-panel add：" << folder.toStdString()
                      << "其中的文件未加入，也未标为已消失。\n";
        }
        return s.unreadFolders.isEmpty() ? 0 : kUnreadStatus;
    } catch (const StoreError& e) {
        std::cerr << "qelvane-panel add：" << e.message().toStdString() << "\n";
        return 1;
    }
}

int runTable(const std::vector<std::string>& args) {
    const std::optional<Arguments> arguments = commandArguments("table", args, {{"db", "output"}, {}});
    if (!arguments) {
        return kUsageStatus;
    }
    const std::optional<std::string> output = arguments->option("output");
    if (!output) {
        std::cerr << "qelvane-panel table：请用 -o 给出一个 .xlsx 或 .csv 文件。\n";
        return kUsageStatus;
    }
    if (!onlyOptions("table", *arguments)) {
        return kUsageStatus;
    }
    if (const Result<> usable =
            checkOutputPath(*output, OutputKind::Table, toPath(storeLocation(*arguments)).native());
        !usable) {
        std::cerr << "qelvane-panel table：" << toUtf8(usable.error().message()) << "\n";
        return kUsageStatus;
    }
    const std::unique_ptr<TableWriter> writer = tableWriterFor(*output, nativeFileSystem());
    try {
        const std::unique_ptr<Store> store = openStoreToRead(*arguments);
        RowQuery experts;
        experts.newestOnly = true;
        ProgressBar progress("表格", static_cast<std::size_t>(store->count(experts)));
        std::size_t rows = 0;
        const Result<> written = exportTable(*store, *writer, [&] {
            ++rows;
            progress.advance();
        });
        if (!written) {
            std::cerr << "qelvane-panel table：" << toUtf8(written.error().message()) << "\n";
            return 1;
        }
        std::cout << writtenMessage(rows, *output) << "\n";
        return 0;
    } catch (const StoreError& e) {
        std::cerr << "qelvane-panel table：" << e.message().toStdString() << "\n";
        return 1;
    }
}

}  // namespace qelvane::panel
