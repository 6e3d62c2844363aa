#include "panel/OutputPath.h"
#include "panel/Progress.h"
#include "panel/booklet/Booklet.h"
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
    if (const Result<> usable =
            checkOutputPath(*output, OutputKind::Booklet, toPath(storeLocation(*arguments)).native());
        !usable) {
        std::cerr << "qelvane-panel booklet：" << toUtf8(usable.error().message()) << "\n";
        return kUsageStatus;
    }
    try {
        const std::unique_ptr<Store> store = openStoreToRead(*arguments);
        std::unique_ptr<ProgressBar> progress;
        int experts = 0;
        BookletOptions options;
        options.passingOnly = arguments->flag("passing");
        const Result<> written =
            writeBooklet(*store, options, *output, nativeFileSystem(), [&](int done, int total) {
                experts = done;
                if (!progress) {
                    progress = std::make_unique<ProgressBar>("名册", static_cast<std::size_t>(total));
                }
                progress->advance(static_cast<std::size_t>(done) - progress->done());
            });
        progress.reset();
        if (!written) {
            std::cerr << "qelvane-panel booklet：" << toUtf8(written.error().message()) << "\n";
            return 1;
        }
        std::cout << writtenMessage(static_cast<std::size_t>(experts), *output) << "\n";
        return 0;
    } catch (const StoreError& e) {
        std::cerr << "qelvane-panel booklet：" << e.message().toStdString() << "\n";
        return 1;
    }
}

}  // namespace qelvane::panel
