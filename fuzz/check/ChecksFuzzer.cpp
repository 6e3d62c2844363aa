// Any bytes into the format checks, the date reading and the digit replacement. The first byte picks the
// routine, the second gives the answers to the questions; the rest is the field's text. A check may
// pass or fail, but must put back the field's colour and never read outside the text.

#include "check/Completeness.h"
#include "check/FormatChecks.h"
#include "form/Form.h"
#include "form/Ui.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using namespace qelvane;

// Answers Yes and No from the bits of one byte, in turn.
class AnsweringUi : public Ui {
  public:
    explicit AnsweringUi(std::uint8_t bits) : bits_(bits) {}
    void message(const Text&) override {}
    void warning(const Text&, std::optional<Point>) override {}
    void error(const Text&, std::optional<Point>) override {}
    bool confirm(const Text&, std::optional<Point>) override { return (bits_ >> (asked_++ % 8) & 1) != 0; }
    std::optional<std::filesystem::path> openFile() override { return std::nullopt; }
    std::optional<std::filesystem::path> saveFile(const std::filesystem::path&) override {
        return std::nullopt;
    }
    Point fieldMessagePoint(int) override { return {}; }
    int asked() const { return asked_; }

  private:
    std::uint8_t bits_;
    int asked_ = 0;
};

void checkField(bool (*check)(Form&, Ui&, int), int index, const Text& text, AnsweringUi& ui) {
    Form form;
    form.setText(index, text);
    const Colour before = form.control(index).colour;
    const bool passed = check(form, ui, index);
    if (form.control(index).colour != before || (!passed && form.focus() != index)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const Text text(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
    AnsweringUi ui(data[1]);
    switch (data[0] % 6) {
        case 0:
            checkField(checkYYYYMM, idx::edit2, text, ui);
            break;
        case 1:
            checkField(checkYYYYYYYY, idx::edit9, text, ui);
            break;
        case 2:
            checkField(checkZuoJi, idx::edit25, text, ui);
            break;
        case 3:
            checkField(checkShouJi, idx::edit26, text, ui);
            break;
        case 4: {
            std::chrono::year_month_day date;
            if (MyStrToDate(text, date) && (!date.ok() || date.day() != std::chrono::day{1})) {
                std::abort();
            }
            readNumber(text.bytes());
            break;
        }
        default: {
            // Each Yes shortens the text by one byte; with no question asked it is unchanged.
            const Text result = checkShuZi(text, Point{}, ui);
            if (result.size() > text.size() ||
                result.size() + static_cast<std::size_t>(ui.asked()) < text.size() ||
                (ui.asked() == 0 && result != text)) {
                std::abort();
            }
        }
    }
    return 0;
}
