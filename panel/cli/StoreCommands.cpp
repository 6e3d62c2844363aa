/*
 * Holds the add and table commands and the helpers that find, open and report on the store for
 * other commands too. Both commands check their arguments first, then open the store, do the work
 * under a progress bar and print a summary to standard output. A wrong command line gives the
 * usage status and a failing store gives 1; add gives a third status when it finished but had to
 * leave something out.
 */
#include "panel/OutputPath.h"
#include "panel/Progress.h"
#include "panel/Table.h"
#include "panel/cli/Commands.h"
#include "text/qt/QtText.h"

#include <filesystem>
#include <iostream>
#include <memory>

namespace qelvane::panel {

using namespace Qt::StringLiterals;

// Callers that check an output path and openReview both get the location here, so the path checked
// is that of the store opened.
QString storeLocation(const Arguments& arguments) {
    const std::optional<std::string> db = arguments.option("db");
    return db ? QString::fromStdString(*db) : Review::defaultLocation();
}

void tellFailure(const std::string& command, const Error& error) {
    std::cerr << "qelvane-panel " << command << "：" << toUtf8(error.message()) << "\n";
}

std::unique_ptr<Review> openReview(const std::string& command, const Arguments& arguments,
                                   Review::Access access) {
    Result<std::unique_ptr<Review>> review = Review::open(storeLocation(arguments), access);
    if (!review) {
        tellFailure(command, review.error());
        return nullptr;
    }
    // The pointer is moved out because a unique_ptr cannot be copied; the Result is not used
    // afterwards.
    return std::move(review).value();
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
    const std::unique_ptr<Review> review = openReview("add", *arguments, Review::Access::Write);
    if (!review) {
        return 1;
    }
    std::unique_ptr<ProgressBar> progress;
    ScanOptions options;
    options.threads = *threads;
    // The bar is made here because the number of files is not known until the scan has looked
    // through the folders. filesDone uses the bar without a test, so it relies on started having
    // been called. Both lambdas refer to locals and must not be kept beyond the call to add.
    options.started = [&](std::size_t total) { progress = std::make_unique<ProgressBar>("加入", total); };
    options.filesDone = [&](std::size_t files) { progress->advance(files); };
    const std::vector<std::filesystem::path> paths(arguments->paths.begin(), arguments->paths.end());
    const Result<ScanSummary> added = review->add(paths, options);
    // Ends the bar before the summary or an error is printed.
    progress.reset();
    if (!added) {
        tellFailure("add", added.error());
        return 1;
    }
    const ScanSummary& s = added.value();
    // A failure here comes after the files were added, so the summary is still printed, without
    // the store's totals, before the error is told.
    const Result<StoreCounts> counts = review->counts();
    std::cout << addSummary(s, counts ? std::optional(counts.value()) : std::nullopt).toStdString() << "\n";
    if (!counts) {
        tellFailure("add", counts.error());
        return 1;
    }
    for (const QString& missing : s.missingFiles) {
        std::cerr << "qelvane-panel add：找不到“" << missing.toStdString() << "”，没有加入。\n";
    }
    for (const QString& changing : s.changingFiles) {
        std::cerr << "qelvane-panel add：“" << changing.toStdString()
                  << "”在读取时一直在改动，没有加入；请等写入它的程序结束后再加入一次。\n";
    }
    for (const QString& folder : s.unreadFolders) {
        std::cerr << "qelvane-panel add：" << folder.toStdString() << "其中的文件未加入，也未标为已消失。\n";
    }
    // The other files stay added; the status just tells a script that something named was left
    // out.
    return s.unreadFolders.isEmpty() && s.missingFiles.isEmpty() && s.changingFiles.isEmpty() ? 0
                                                                                              : kUnreadStatus;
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
    // Done before the store is opened, with the store's own path passed along so that the output
    // can be judged against it.
    if (const Result<> usable =
            checkOutputPath(*output, OutputKind::Table, toPath(storeLocation(*arguments)).native());
        !usable) {
        std::cerr << "qelvane-panel table：" << toUtf8(usable.error().message()) << "\n";
        return kUsageStatus;
    }
    const std::unique_ptr<Review> review = openReview("table", *arguments, Review::Access::Read);
    if (!review) {
        return 1;
    }
    // Counted beforehand because the bar needs its total when it is made.
    const Result<int> experts = review->count(Review::expertsQuery());
    if (!experts) {
        tellFailure("table", experts.error());
        return 1;
    }
    ProgressBar progress("表格", static_cast<std::size_t>(experts.value()));
    std::size_t rows = 0;
    const Result<> written = review->writeTable(*output, {}, nativeFileSystem(), [&] {
        // The closing message uses this count of rows actually reported by writeTable, not the
        // earlier query, so it stays right if the two differ.
        ++rows;
        progress.advance();
    });
    if (!written) {
        tellFailure("table", written.error());
        return 1;
    }
    std::cout << writtenMessage(rows, *output) << "\n";
    return 0;
}

}  // namespace qelvane::panel
