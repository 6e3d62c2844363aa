#pragma once
// A Ui for tests: records every box (kind, text, position) and answers questions and dialogs from
// queues set up by the test. An unexpected question or dialog fails loudly instead of guessing.

#include "form/Form.h"
#include "form/Ui.h"

#include <deque>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qelvane::testing {

enum class BoxKind { Message, Warning, Error, Confirm, OpenDialog, SaveDialog };

struct Box {
    BoxKind kind;
    Text text;                       // empty for dialogs
    std::optional<Point> at;         // where the box was placed; none when centred
    std::filesystem::path proposed;  // the save dialog's proposed name
    // Colour of the field under attention while the box was open, when the test asked to watch one.
    std::optional<Colour> watchedColour;
};

class ScriptedUi : public Ui {
  public:
    explicit ScriptedUi(const Form* form = nullptr) : form_(form) {}

    std::vector<Box> boxes;
    std::deque<bool> answers;                                      // for confirm, in order
    std::deque<std::optional<std::filesystem::path>> openAnswers;  // nullopt: cancelled
    std::deque<std::optional<std::filesystem::path>> saveAnswers;
    // Entry-panel index whose background colour each box records, -1 for none.
    int watchedIndex = -1;

    void message(const Text& text) override { record(BoxKind::Message, text, std::nullopt); }
    void warning(const Text& text, std::optional<Point> at) override { record(BoxKind::Warning, text, at); }
    void error(const Text& text, std::optional<Point> at) override { record(BoxKind::Error, text, at); }
    bool confirm(const Text& text, std::optional<Point> at) override {
        record(BoxKind::Confirm, text, at);
        if (answers.empty()) {
            throw std::logic_error("unexpected question: " + toUtf8(text));
        }
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<std::filesystem::path> openFile() override {
        record(BoxKind::OpenDialog, Text(), std::nullopt);
        if (openAnswers.empty()) {
            throw std::logic_error("unexpected open dialog");
        }
        auto answer = openAnswers.front();
        openAnswers.pop_front();
        return answer;
    }
    std::optional<std::filesystem::path> saveFile(const std::filesystem::path& proposed) override {
        record(BoxKind::SaveDialog, Text(), std::nullopt);
        boxes.back().proposed = proposed;
        if (saveAnswers.empty()) {
            throw std::logic_error("unexpected save dialog");
        }
        auto answer = saveAnswers.front();
        saveAnswers.pop_front();
        return answer;
    }
    // A fixed window origin, so that positions are predictable: the panel's client origin at 100, 200.
    Point fieldMessagePoint(int index) override {
        const Rect& r = form_ != nullptr ? form_->control(index).rect : entryRect(index);
        return Point{100 + r.left, 200 + r.top + r.height};
    }

  private:
    static Rect entryRect(int index) { return entryCatalogue()[static_cast<std::size_t>(index)].rect; }
    void record(BoxKind kind, const Text& text, std::optional<Point> at) {
        Box box{kind, text, at, {}, std::nullopt};
        if (form_ != nullptr && watchedIndex >= 0) {
            box.watchedColour = form_->control(watchedIndex).colour;
        }
        boxes.push_back(std::move(box));
    }

    const Form* form_;
};

}  // namespace qelvane::testing
