#pragma once
// The form as the web page holds it: the core's model, the commands run on it, and what the page
// needs to show. The page is one more Ui over the same core; only the way a question is asked differs.
//
// A question of the core (a full-width digit, "确定清空数据吗？") waits for the person, but the page
// cannot wait inside a call. So a command runs with the answers known so far, from the form as it stood
// when the command began: at the first question without an answer it stops, and the page shows the
// form as it stood at that question. Given the answer, the command runs again from the same start with
// one answer more; the core is deterministic, so every run repeats the one before up to the new answer.
// When a run meets no open question, its form is the form.

#include "files/FileSystem.h"
#include "form/Form.h"
#include "form/Ui.h"
#include "report/Layout.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelvane::web {

enum class BoxKind { Message, Warning, Error, Question };

// A box a command showed, in order.
struct PageBox {
    BoxKind kind = BoxKind::Message;
    std::u16string text;
    int field = -1;  // the entry control it is placed under, -1 when centred
    // The background of every entry control while the box is open, and the control with the focus.
    std::array<Colour, kEntryControlCount> colours{};
    int focus = -1;
};

// The files a command sees: the one the page was given to import, and those the command writes,
// which the page then offers as downloads.
class PageFiles : public FileSystem {
  public:
    Result<std::string> read(const std::filesystem::path& path, std::uint64_t limit) override;
    Result<std::unique_ptr<FileWriter>> write(const std::filesystem::path& path) override;
    bool isFile(const std::filesystem::path& path) override;

    void put(const std::filesystem::path& path, std::string bytes) { files_[path] = std::move(bytes); }
    void clear() {
        files_.clear();
        writtenOrder_.clear();
    }
    // The files written since the last clear, in the order they were first written.
    std::vector<std::pair<std::filesystem::path, std::string>> written() const;

  private:
    std::map<std::filesystem::path, std::string> files_;
    std::vector<std::filesystem::path> writtenOrder_;
};

enum class Command { Check, Import, Export, Save, New, About };

// What the page learns after starting a command or answering its question.
enum class Progress { Done, Asking };

class PageSession : public FormObserver {
  public:
    PageSession();

    Form& form() { return form_; }
    const Form& form() const { return form_; }

    // Starts a command. The import reads the file given by stageImport; the export and the save write
    // files that written() then holds; `time` is the local time of day the export name takes.
    Progress start(Command command, int hour = 0, int minute = 0, int second = 0);
    // The answer to the open question (Yes: true).
    Progress answer(bool yes);
    // The boxes the last start or answer showed that the page has not had yet; while asking, the last of
    // them is the question.
    const std::vector<PageBox>& newBoxes() const { return newBoxes_; }
    // The files the last finished command wrote, by name.
    const std::vector<std::pair<std::filesystem::path, std::string>>& written() const { return written_; }
    void stageImport(const std::filesystem::path& name, std::string bytes);

    // Edits by the person. Text comes as the page's UTF-16 (the memo's line breaks as LF); a character
    // the code page cannot hold, or U+0000, is refused: nothing changes and it is handed back.
    std::optional<char32_t> editText(int index, std::u16string_view text);
    void choose(int index, int item);
    void check(int item, bool checked);
    void chooseLanguages();
    void memoKeyOrMouseUp();

    // The control indices whose state changed since the last call, and whether the window's own state
    // (caption, check button, print preview, counter, focus) did.
    std::vector<int> takeChangedControls();
    bool takeWindowChanged();

    // What the data file would hold now, and what a draft holds: nothing when the form is as it opens.
    std::string dataFileBytes() const;
    std::optional<std::string> draftBytes() const;
    bool restoreDraftBytes(std::string_view bytes);

    void controlChanged(int index, Aspect aspect) override;
    void windowChanged(WindowAspect aspect) override;

  private:
    Progress run();
    // The form becomes `shown`; the controls that differ count as changed.
    void adopt(Form shown);

    Form form_;
    std::string fresh_;
    std::vector<bool> changed_;
    bool windowChanged_ = true;

    // The command under way.
    std::optional<Command> command_;
    int hour_ = 0, minute_ = 0, second_ = 0;
    Form before_;
    std::vector<bool> answers_;
    std::size_t shownBoxes_ = 0;
    std::vector<PageBox> newBoxes_;
    PageFiles files_;
    std::optional<std::pair<std::filesystem::path, std::string>> staged_;
    std::vector<std::pair<std::filesystem::path, std::string>> written_;
};

// The print preview: the report built from the form, prepared and laid out with the page's widths.
struct PreviewFont {
    std::string family;  // UTF-8, as the report names it
    int points = 10;
    bool bold = false;
    friend bool operator==(const PreviewFont&, const PreviewFont&) = default;
};
// Width in report units of one character (UTF-16) set in the font.
using PageWidth = std::function<double(const PreviewFont& font, std::u16string_view character)>;
// The prepared page as JSON: paper size in units, every box with its frame, font and laid-out lines.
std::string previewJson(const Form& form, const PageWidth& width);

// The window's description for the page: controls with their captions, lists, sample texts, accessible
// names and tab order; the command buttons; the panels. JSON in UTF-8.
std::string catalogueJson();

}  // namespace qelvane::web
