// The page's way into the core. Text crosses as UTF-16 through a buffer in the module's memory, which
// the page reads and writes unit by unit: the browser's own decoders would turn a lone surrogate (a byte
// of a data file that does not decode) into U+FFFD and so change the file.

#include "datafile/DataFile.h"
#include "web/binding/PageSession.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>

namespace qelvane::web {

namespace {

using emscripten::val;

class CoreForm {
  public:
    // The buffer for text to and from the page, `units` long; its address.
    std::uintptr_t textBuffer(std::size_t units) {
        text_.resize(units);
        return reinterpret_cast<std::uintptr_t>(text_.data());
    }
    std::uintptr_t textAddress() const { return reinterpret_cast<std::uintptr_t>(text_.data()); }
    // The buffer for the bytes of a file, `size` long; its address.
    std::uintptr_t byteBuffer(std::size_t size) {
        bytes_.resize(size);
        return reinterpret_cast<std::uintptr_t>(bytes_.data());
    }

    // The buffer's text into a control: -1 when taken, else the code point refused.
    double editText(int index) {
        const std::optional<char32_t> refused = session_.editText(index, text_);
        return refused ? static_cast<double>(*refused) : -1.0;
    }
    void choose(int index, int item) { session_.choose(index, item); }
    void check(int item, bool checked) { session_.check(item, checked); }
    void chooseLanguages() { session_.chooseLanguages(); }
    void memoKeyOrMouseUp() { session_.memoKeyOrMouseUp(); }

    // Texts into the buffer; the length in units.
    std::size_t text(int index) {
        const Form& form = session_.form();
        text_ = toUtf16(form.text(index));
        if (form.kind(index) == Kind::Memo) {
            std::erase(text_, u'\r');  // the text area's breaks are LF; the memo holds CR only before LF
        }
        return text_.size();
    }
    std::size_t item(int index, int item) {
        text_ = toUtf16(session_.form().control(index).items.at(static_cast<std::size_t>(item)));
        return text_.size();
    }
    std::size_t caption() { return put(session_.form().caption()); }
    std::size_t checkButtonCaption() { return put(session_.form().checkButtonCaption()); }
    std::size_t counterText() { return put(session_.form().counterText()); }

    int itemIndex(int index) const { return session_.form().control(index).itemIndex; }
    int itemCount(int index) const { return static_cast<int>(session_.form().control(index).items.size()); }
    bool checked(int index, int item) const {
        return session_.form().control(index).checked.at(static_cast<std::size_t>(item));
    }
    double colour(int index) const { return session_.form().control(index).colour; }
    bool enabled(int index) const { return session_.form().control(index).enabled; }
    bool visible(int index) const { return session_.form().control(index).visible; }
    bool printPreviewEnabled() const { return session_.form().printPreviewEnabled(); }
    double counterColour() const { return session_.form().counterColour(); }
    int focus() const { return session_.form().focus(); }
    bool locked() const { return session_.form().formLocked; }

    val changedControls() {
        val out = val::array();
        for (const int index : session_.takeChangedControls()) {
            out.call<void>("push", index);
        }
        return out;
    }
    bool windowChanged() { return session_.takeWindowChanged(); }

    // Commands: 0 when done, 1 while a question waits for its answer.
    int start(int command, int hour, int minute, int second) {
        return static_cast<int>(session_.start(static_cast<Command>(command), hour, minute, second));
    }
    int answer(bool yes) { return static_cast<int>(session_.answer(yes)); }
    int boxCount() const { return static_cast<int>(session_.newBoxes().size()); }
    int boxKind(int box) const { return static_cast<int>(newBox(box).kind); }
    int boxField(int box) const { return newBox(box).field; }
    int boxFocus(int box) const { return newBox(box).focus; }
    double boxColour(int box, int index) const {
        return newBox(box).colours.at(static_cast<std::size_t>(index));
    }
    std::size_t boxText(int box) {
        text_ = newBox(box).text;
        return text_.size();
    }
    int writtenCount() const { return static_cast<int>(session_.written().size()); }
    std::string writtenName(int file) const {
        return session_.written().at(static_cast<std::size_t>(file)).first.string();
    }
    val writtenBytes(int file) const {
        return bytesView(session_.written().at(static_cast<std::size_t>(file)).second);
    }
    // The byte buffer is the file to import, under its name (UTF-8).
    void stageImport(const std::string& name) {
        session_.stageImport(std::filesystem::path(name), std::move(bytes_));
    }

    val dataFileBytes() {
        held_ = session_.dataFileBytes();
        return bytesView(held_);
    }
    // Null when the form is as it opens.
    val draftBytes() {
        std::optional<std::string> draft = session_.draftBytes();
        if (!draft) {
            return val::null();
        }
        held_ = *std::move(draft);
        return bytesView(held_);
    }
    // Whether the byte buffer reads as a draft, and the form restored from it.
    bool draftReadable() const { return isReadableDraft(bytes_); }
    bool restoreDraft() { return session_.restoreDraftBytes(bytes_); }

    // The print page laid out with the widths `measure(family, points, bold, unit)` gives in report units.
    std::string preview(val measure) {
        return previewJson(session_.form(), [&measure](const PreviewFont& font, std::u16string_view units) {
            double total = 0;
            for (const char16_t u : units) {
                total += measure(font.family, font.points, font.bold, static_cast<int>(u)).as<double>();
            }
            return total;
        });
    }

  private:
    std::size_t put(const Text& t) {
        text_ = toUtf16(t);
        return text_.size();
    }
    const PageBox& newBox(int box) const { return session_.newBoxes().at(static_cast<std::size_t>(box)); }
    // A view of bytes in the module's memory; the page copies it before calling again.
    static val bytesView(const std::string& bytes) {
        return val(emscripten::typed_memory_view(bytes.size(),
                                                 reinterpret_cast<const unsigned char*>(bytes.data())));
    }

    PageSession session_;
    std::u16string text_;
    std::string bytes_;
    std::string held_;
};

std::string catalogue() {
    return catalogueJson();
}

std::string draftQuestionText() {
    return toUtf8(draftQuestion());
}

double largestDataFile() {
    return static_cast<double>(kLargestDataFile);
}

std::string refusalNotice(double character) {
    return refusalNoticeUtf8(static_cast<char32_t>(character));
}

}  // namespace

EMSCRIPTEN_BINDINGS(qelvane_core) {
    emscripten::function("catalogue", &catalogue);
    emscripten::function("refusalNotice", &refusalNotice);
    emscripten::function("largestDataFile", &largestDataFile);
    emscripten::function("draftQuestion", &draftQuestionText);
    emscripten::class_<CoreForm>("CoreForm")
        .constructor<>()
        .function("textBuffer", &CoreForm::textBuffer)
        .function("textAddress", &CoreForm::textAddress)
        .function("byteBuffer", &CoreForm::byteBuffer)
        .function("editText", &CoreForm::editText)
        .function("choose", &CoreForm::choose)
        .function("check", &CoreForm::check)
        .function("chooseLanguages", &CoreForm::chooseLanguages)
        .function("memoKeyOrMouseUp", &CoreForm::memoKeyOrMouseUp)
        .function("text", &CoreForm::text)
        .function("item", &CoreForm::item)
        .function("caption", &CoreForm::caption)
        .function("checkButtonCaption", &CoreForm::checkButtonCaption)
        .function("counterText", &CoreForm::counterText)
        .function("itemIndex", &CoreForm::itemIndex)
        .function("itemCount", &CoreForm::itemCount)
        .function("checked", &CoreForm::checked)
        .function("colour", &CoreForm::colour)
        .function("enabled", &CoreForm::enabled)
        .function("visible", &CoreForm::visible)
        .function("printPreviewEnabled", &CoreForm::printPreviewEnabled)
        .function("counterColour", &CoreForm::counterColour)
        .function("focus", &CoreForm::focus)
        .function("locked", &CoreForm::locked)
        .function("changedControls", &CoreForm::changedControls)
        .function("windowChanged", &CoreForm::windowChanged)
        .function("start", &CoreForm::start)
        .function("answer", &CoreForm::answer)
        .function("boxCount", &CoreForm::boxCount)
        .function("boxKind", &CoreForm::boxKind)
        .function("boxField", &CoreForm::boxField)
        .function("boxFocus", &CoreForm::boxFocus)
        .function("boxColour", &CoreForm::boxColour)
        .function("boxText", &CoreForm::boxText)
        .function("writtenCount", &CoreForm::writtenCount)
        .function("writtenName", &CoreForm::writtenName)
        .function("writtenBytes", &CoreForm::writtenBytes)
        .function("stageImport", &CoreForm::stageImport)
        .function("dataFileBytes", &CoreForm::dataFileBytes)
        .function("draftBytes", &CoreForm::draftBytes)
        .function("draftReadable", &CoreForm::draftReadable)
        .function("restoreDraft", &CoreForm::restoreDraft)
        .function("preview", &CoreForm::preview);
}

}  // namespace qelvane::web
