/*
 * Runs the form's commands for a page that cannot wait inside a call for the user's reply. A
 * command that reaches an unanswered question returns Asking; answer() then adds the reply and
 * runs the command again from the form saved by start(), so routines must behave alike on each
 * run. Files exist only in memory: an import is staged before its command starts, and written
 * files are collected once the command is done. Changes are flagged by observer calls, or by
 * comparison when another form is swapped in, until the page takes them.
 */
#include "web/binding/PageSession.h"

#include "check/ContentCheck.h"
#include "datafile/DataFile.h"
#include "datafile/FileCommands.h"
#include "form/Routines.h"
#include "report/Build.h"
#include "report/Prepare.h"
#include "report/Template.h"

#include <algorithm>
#include <utility>

namespace qelvane::web {

namespace {

// The page's Ui for one run of a command: it records the boxes, answers questions from the answers
// known so far and, at the first question without one, keeps the form as it stands and ignores the rest
// of the run.
class PageUi : public Ui {
  public:
    // Keeps references to the form and the answers, so both must outlive this object. The form has
    // to be the very one the routine works on, because boxes copy its colours and focus.
    PageUi(const Form& work, const std::vector<bool>& answers, std::optional<std::filesystem::path> staged)
        : work_(work), answers_(answers), staged_(std::move(staged)) {}

    std::vector<PageBox> boxes;
    // Also serves as the stop flag: once it is set, further boxes are dropped and further
    // questions get no.
    std::optional<Form> shownAtQuestion;

    void message(const Text& text) override { record(BoxKind::Message, text, -1); }
    // The point itself is not used; it only tells that the box belongs to a field. Which field is
    // taken from the latest fieldMessagePoint call, so a routine has to ask for the point just
    // before it shows the box. Without a point the field is -1.
    void warning(const Text& text, std::optional<Point> at) override {
        record(BoxKind::Warning, text, at ? lastField_ : -1);
    }
    void error(const Text& text, std::optional<Point> at) override {
        record(BoxKind::Error, text, at ? lastField_ : -1);
    }
    bool confirm(const Text& text, std::optional<Point> at) override {
        if (shownAtQuestion) {
            return false;
        }
        record(BoxKind::Question, text, at ? lastField_ : -1);
        // Answers are matched by position. With one answer known, the first question takes it and
        // the second becomes the open one.
        if (next_ < answers_.size()) {
            return answers_[next_++];
        }
        // The copy is made now, because the routine carries on after this return and may still
        // change the form.
        shownAtQuestion.emplace(work_);
        return false;
    }
    std::optional<std::filesystem::path> openFile() override { return staged_; }
    // The page has no save dialog: the file goes to the browser's downloads under the proposed name.
    std::optional<std::filesystem::path> saveFile(const std::filesystem::path& proposed) override {
        return proposed;
    }
    // The field's bottom-left corner in the entry panel; the page places the box under the field itself.
    Point fieldMessagePoint(int index) override {
        lastField_ = index;
        const Rect& r = work_.control(index).rect;
        return Point{r.left, r.top + r.height};
    }

  private:
    // Colours and focus are taken with each box, since a routine may change them between one box
    // and the next and the page shows the boxes only after the run.
    void record(BoxKind kind, const Text& text, int field) {
        if (shownAtQuestion) {
            return;
        }
        PageBox box;
        box.kind = kind;
        box.text = toUtf16(text);
        box.field = field;
        for (int i = 0; i < kEntryControlCount; ++i) {
            box.colours[static_cast<std::size_t>(i)] = work_.control(i).colour;
        }
        box.focus = work_.focus();
        boxes.push_back(std::move(box));
    }

    const Form& work_;
    const std::vector<bool>& answers_;
    std::size_t next_ = 0;
    int lastField_ = -1;
    std::optional<std::filesystem::path> staged_;
};

// Gathers the bytes and hands them over only on commit, so a writer dropped earlier stores
// nothing. Commit moves the buffer away, so it is meant to be called once.
class PageFileWriter : public FileWriter {
  public:
    PageFileWriter(PageFiles& files, std::filesystem::path path) : files_(files), path_(std::move(path)) {}
    Result<> write(std::string_view bytes) override {
        bytes_ += bytes;
        return {};
    }
    Result<> commit() override {
        files_.put(path_, std::move(bytes_));
        return {};
    }

  private:
    PageFiles& files_;
    std::filesystem::path path_;
    std::string bytes_;
};

// Decides what adopt() reports as changed. A field added to Control that the page displays belongs
// here too, or changes made in a repeated run will not reach the page.
bool sameControl(const Control& a, const Control& b) {
    return a.text == b.text && a.items == b.items && a.itemIndex == b.itemIndex && a.checked == b.checked &&
           a.colour == b.colour && a.enabled == b.enabled && a.visible == b.visible;
}

// The memo's line breaks as the page's text area holds them (LF) and as the form does (CR LF).
std::u16string crLfFromLf(std::u16string_view text) {
    // Sized exactly beforehand, one extra unit per LF: "a", LF, "b" has 3 units and needs 4. The
    // text must hold no CR of its own, or CR LF would come out as CR CR LF.
    std::u16string out(text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\n')),
                       u'\0');
    char16_t* p = out.data();
    for (const char16_t u : text) {
        if (u == u'\n') {
            *p++ = u'\r';
        }
        *p++ = u;
    }
    return out;
}

}  // namespace

Result<std::string> PageFiles::read(const std::filesystem::path& path, std::uint64_t limit) {
    const auto found = files_.find(path);
    if (found == files_.end()) {
        return Error(gbk("无法打开文件。"));
    }
    // The limit is inclusive: a file of exactly that many bytes is read.
    if (found->second.size() > limit) {
        return Error(gbk("文件太大。"));
    }
    return found->second;
}

// The path is noted when the writer is opened, once even if it is opened again, so written() lists
// files in the order of their first opening.
Result<std::unique_ptr<FileWriter>> PageFiles::write(const std::filesystem::path& path) {
    if (std::find(writtenOrder_.begin(), writtenOrder_.end(), path) == writtenOrder_.end()) {
        writtenOrder_.push_back(path);
    }
    return std::unique_ptr<FileWriter>(std::make_unique<PageFileWriter>(*this, path));
}

bool PageFiles::isFile(const std::filesystem::path& path) {
    return files_.contains(path);
}

std::vector<std::pair<std::filesystem::path, std::string>> PageFiles::written() const {
    std::vector<std::pair<std::filesystem::path, std::string>> out;
    for (const std::filesystem::path& path : writtenOrder_) {
        // A path whose writer was opened but never committed may have no bytes stored, and is then
        // left out.
        if (const auto found = files_.find(path); found != files_.end()) {
            out.emplace_back(path, found->second);
        }
    }
    return out;
}

// All controls start as changed, so the page's first query fetches the whole form. A separate form
// passes through the same FormCreate to give the bytes of an untouched form, against which
// draftBytes() compares. The observer is a pointer to this session, so the session must stay at
// its address.
PageSession::PageSession() : changed_(kEntryControlCount, true) {
    Form opening;
    FormCreate(opening);
    fresh_ = outputText(opening);
    FormCreate(form_);
    form_.setObserver(this);
}

// The time is fixed here for all runs of the command, so an answer given a minute later does not
// change what the routine sees.
Progress PageSession::start(Command command, int hour, int minute, int second) {
    command_ = command;
    hour_ = hour;
    minute_ = minute;
    second_ = second;
    before_ = form_;
    // A repeated run works on a copy of this form and must not report changes as it goes; adopt()
    // finds them by comparison afterwards.
    before_.setObserver(nullptr);
    answers_.clear();
    shownBoxes_ = 0;
    return run();
}

Progress PageSession::answer(bool yes) {
    // With no command waiting, an answer runs nothing and shows no box.
    if (!command_) {
        newBoxes_.clear();
        return Progress::Done;
    }
    answers_.push_back(yes);
    return run();
}

// Stays staged while questions are open, so each repeated run finds the file, and is dropped when
// a command is done, whichever command it was.
void PageSession::stageImport(const std::filesystem::path& name, std::string bytes) {
    staged_.emplace(name, std::move(bytes));
}

Progress PageSession::run() {
    // The first run works on the form itself, which then tells of its changes as they happen: most
    // commands ask nothing, and a memo of megabytes is not copied once more. A run with answers starts
    // again from the form as it stood when the command began.
    const bool firstRun = answers_.empty();
    std::optional<Form> copy;
    if (!firstRun) {
        copy.emplace(before_);
    }
    Form& work = firstRun ? form_ : *copy;
    PageUi ui(work, answers_, staged_ ? std::optional(staged_->first) : std::nullopt);
    const FileServices services{files_, [this] { return TimeOfDay{hour_, minute_, second_}; }};
    // Each run sees the same files: the one staged for import and nothing written yet.
    files_.clear();
    if (staged_) {
        files_.put(staged_->first, staged_->second);
    }
    switch (*command_) {
        case Command::Check:
            btnCheckClick(work, ui);
            break;
        case Command::Import:
            btnImportClick(work, ui, services);
            break;
        case Command::Export:
            btnSaveClick(work, ui, services);
            break;
        case Command::Save:
            ButtonSaveClick(work, ui, services);
            break;
        case Command::New:
            btnNewClick(work, ui);
            break;
        case Command::About:
            btnAboutClick(work, ui);
            break;
    }
    // A repeated run records the earlier boxes again, so only those past the count already shown
    // are new: after 2 boxes, a run that records 3 yields just the third. The minimum keeps the
    // range valid if a run records fewer.
    newBoxes_.assign(ui.boxes.begin() + static_cast<std::ptrdiff_t>(std::min(shownBoxes_, ui.boxes.size())),
                     ui.boxes.end());
    shownBoxes_ = ui.boxes.size();
    if (ui.shownAtQuestion) {
        // Replaces the form even on the first run, where the routine worked on form_ itself and
        // went on past the question as if the answer were no.
        adopt(*std::move(ui.shownAtQuestion));
        return Progress::Asking;
    }
    if (copy) {
        adopt(*std::move(copy));
    }
    windowChanged_ = true;
    // Has to be read before the files are cleared below.
    written_ = files_.written();
    command_.reset();
    staged_.reset();
    files_.clear();
    return Progress::Done;
}

// The comparison must come before the move, while both forms are still at hand. The observer is
// set again because the incoming form may come from the saved one, which has none.
void PageSession::adopt(Form shown) {
    for (int i = 0; i < form_.count(); ++i) {
        if (!sameControl(form_.control(i), shown.control(i))) {
            changed_[static_cast<std::size_t>(i)] = true;
        }
    }
    form_ = std::move(shown);
    form_.setObserver(this);
    windowChanged_ = true;
}

std::optional<char32_t> PageSession::editText(int index, std::u16string_view text) {
    const std::u16string withBreaks =
        form_.kind(index) == Kind::Memo ? crLfFromLf(text) : std::u16string(text);
    // A zero unit is refused before conversion. The result is then U+0000, which is a refusal and
    // differs from the empty result that means the text was taken. After a refusal the control
    // keeps its old text.
    if (withBreaks.find(u'\0') != std::u16string::npos) {
        return U'\0';
    }
    char32_t offending = 0;
    std::optional<Text> converted = fromUtf16(withBreaks, &offending);
    if (!converted) {
        return offending;
    }
    // Text equal to what the control holds does not touch the form, so it flags no change.
    if (*converted != form_.control(index).text) {
        form_.setText(index, *std::move(converted));
    }
    return std::nullopt;
}

void PageSession::choose(int index, int item) {
    form_.setItemIndex(index, item);
    // Setting the index does not stand in for the control's change routine, so it is called here
    // for the one list that has follow-up work.
    if (index == idx::comboBox6) {
        comboBox6Change(form_);
    }
}

void PageSession::check(int item, bool checked) {
    form_.setChecked(idx::CheckListBox1, item, checked);
}

void PageSession::chooseLanguages() {
    Button2Click(form_);
}

void PageSession::memoKeyOrMouseUp() {
    Memo1KeyUp(form_);
}

// Taking clears the flags: a second call with no change in between returns an empty list. Indexes
// come in ascending order.
std::vector<int> PageSession::takeChangedControls() {
    std::vector<int> out;
    for (std::size_t i = 0; i < changed_.size(); ++i) {
        if (changed_[i]) {
            out.push_back(static_cast<int>(i));
            changed_[i] = false;
        }
    }
    return out;
}

bool PageSession::takeWindowChanged() {
    return std::exchange(windowChanged_, false);
}

std::string PageSession::dataFileBytes() const {
    return outputText(form_);
}

// Compares the written form and not a flag for edits, so an entry typed and then taken back leaves
// no draft.
std::optional<std::string> PageSession::draftBytes() const {
    std::string bytes = outputText(form_);
    if (bytes == fresh_) {
        return std::nullopt;
    }
    return bytes;
}

bool PageSession::restoreDraftBytes(std::string_view bytes) {
    // Tested before the form is touched, so unreadable bytes leave the entries as they were.
    if (!isReadableDraft(bytes)) {
        return false;
    }
    restoreDraft(form_, bytes);
    return true;
}

// Which aspect changed is not kept; the flag stands for the control as a whole.
void PageSession::controlChanged(int index, Aspect) {
    changed_.at(static_cast<std::size_t>(index)) = true;
}

void PageSession::windowChanged(WindowAspect) {
    windowChanged_ = true;
}

}  // namespace qelvane::web
