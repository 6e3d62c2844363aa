#pragma once
// A preview Ui for tests: records every box and answers the dialogs from queues set up by the test.
// An unexpected dialog fails loudly instead of guessing.

#include "report/qt/PreviewUi.h"

#include <QPrinter>

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qelvane::testing {

struct PreviewBox {
    enum class Kind { Error, Information } kind;
    QString title;  // empty for an error box, which takes the preview's caption
    QString text;
};

class ScriptedPreviewUi : public report::PreviewUi {
  public:
    std::vector<PreviewBox> boxes;
    std::deque<std::optional<QString>> openAnswers;  // nullopt: cancelled
    std::deque<std::optional<report::SaveChoice>> saveAnswers;
    std::deque<std::optional<report::FindRequest>> findAnswers;
    std::vector<report::FindRequest> findOffered;  // what each find dialog was filled in with
    // Each print dialog: sets up the printer as the person would; false cancels.
    std::deque<std::function<bool(QPrinter&)>> printAnswers;

    void error(const QString& text) override { boxes.push_back({PreviewBox::Kind::Error, QString(), text}); }
    void information(const QString& title, const QString& text) override {
        boxes.push_back({PreviewBox::Kind::Information, title, text});
    }
    std::optional<QString> openFile() override { return next(openAnswers, "open dialog"); }
    std::optional<report::SaveChoice> saveFile() override { return next(saveAnswers, "save dialog"); }
    std::optional<report::FindRequest> askFind(const report::FindRequest& last) override {
        findOffered.push_back(last);
        return next(findAnswers, "find dialog");
    }
    bool askPrint(QPrinter& printer, int) override { return next(printAnswers, "print dialog")(printer); }

  private:
    template <typename T>
    static T next(std::deque<T>& queue, const char* what) {
        if (queue.empty()) {
            throw std::logic_error(std::string("unexpected ") + what);
        }
        T answer = std::move(queue.front());
        queue.pop_front();
        return answer;
    }
};

}  // namespace qelvane::testing
