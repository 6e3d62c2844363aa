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
    if (!output || !arguments->paths.empty()) {
        std::cerr << "qelvane-panel booklet：请用 -o 给出要写的 PDF 文件。\n";
        return kUsageStatus;
    }
    try {
        const std::unique_ptr<Store> store = openStoreToRead(*arguments);
        std::unique_ptr<ProgressBar> progress;
        BookletOptions options;
        options.passingOnly = arguments->flag("passing");
        const Result<> written =
            writeBooklet(*store, options, *output, nativeFileSystem(), [&](int done, int total) {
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
        return 0;
    } catch (const StoreError& e) {
        std::cerr << "qelvane-panel booklet：" << e.message().toStdString() << "\n";
        return 1;
    }
}

}  // namespace qelvane::panel
