/*
 * Writes the booklet PDF from the store. The command line and the output path are checked before
 * the store is opened, so those mistakes end with the usage status and touch nothing; failures to
 * open or write give 1.
 */
#include "panel/OutputPath.h"
#include "panel/Progress.h"
#include "panel/cli/Commands.h"
#include "text/qt/QtText.h"

#include <iostream>

namespace qelvane::panel {

int runBooklet(const std::vector<std::string>& args) {
    const std::optional<Arguments> arguments =
        commandArguments("booklet", args, {{"db", "output"}, {"passing"}});
    if (!arguments) {
        return kUsageStatus;
    }
    const std::optional<std::string> output = arguments->option("output");
    if (!output) {
        std::cerr << "qelvane-panel booklet：请用 -o 给出要写的 PDF 文件。\n";
        return kUsageStatus;
    }
    if (!onlyOptions("booklet", *arguments)) {
        return kUsageStatus;
    }
    // The store's location goes into the check so that the output can be judged against it.
    if (const Result<> usable =
            checkOutputPath(*output, OutputKind::Booklet, toPath(storeLocation(*arguments)).native());
        !usable) {
        std::cerr << "qelvane-panel booklet：" << toUtf8(usable.error().message()) << "\n";
        return kUsageStatus;
    }
    const std::unique_ptr<Review> review = openReview("booklet", *arguments, Review::Access::Read);
    if (!review) {
        return 1;
    }
    std::unique_ptr<ProgressBar> progress;
    int experts = 0;
    Selection selection;
    selection.passingOnly = arguments->flag("passing");
    const Result<> written =
        review->writeBooklet(*output, selection, nativeFileSystem(), [&](int done, int total) {
            experts = done;
            // The total is first known in this callback, so the bar is made on the first call; a
            // run that fails before any expert shows none.
            if (!progress) {
                progress = std::make_unique<ProgressBar>("名册", static_cast<std::size_t>(total));
            }
            // The callback reports a running count while the bar takes steps: with done 3 and the
            // bar at 2, it advances by 1.
            progress->advance(static_cast<std::size_t>(done) - progress->done());
        });
    // Ends the bar before a message is printed.
    progress.reset();
    if (!written) {
        tellFailure("booklet", written.error());
        return 1;
    }
    std::cout << writtenMessage(static_cast<std::size_t>(experts), *output) << "\n";
    return 0;
}

}  // namespace qelvane::panel
