/*
 * Supplies the title and file captions, puts a form back into its start state and applies the lock
 * flag to the controls. Restoring resets formLocked without touching what depends on it; that
 * takes a later call of jieMianChange.
 */
#include "form/Routines.h"

namespace qelvane {

const Text& applicationTitle() {
    static const Text title = gbk("Qelvane");
    return title;
}

Text captionForFile(const std::filesystem::path& path) {
    return applicationTitle() + Text(" ") + fromUtf8Lossy(path.filename().native());
}

void restoreStartState(Form& form) {
    // A pristine form, built on the first call and never changed, serves as the pattern; its
    // indices match because both come from the same catalogue.
    static const Form start;
    for (int index = 0; index < form.count(); ++index) {
        switch (form.kind(index)) {
            case Kind::TextField:
            case Kind::Memo:
                if (form.control(index).text != start.control(index).text) {
                    form.setText(index, start.control(index).text);
                }
                break;
            case Kind::DropDown:
                if (form.control(index).itemIndex != -1) {
                    form.setItemIndex(index, -1);
                }
                break;
            case Kind::LabelFrame:
            case Kind::CheckList:
            case Kind::Button:
                break;
        }
    }
    form.formLocked = start.formLocked;
    form.currentFileName = start.currentFileName;
    if (form.caption() != start.caption()) {
        form.setCaption(start.caption());
    }
}

void FormCreate(Form& form) {
    restoreStartState(form);
}

void jieMianChange(Form& form) {
    static const Text unlockCaption = gbk("界面解锁");
    static const Text checkCaption = gbk("内容检查");
    // Starts at 1, so control 0 keeps its enabled flag whether the form is locked or not.
    for (int i = 1; i < form.count(); ++i) {
        form.setEnabled(i, !form.formLocked);
    }
    form.setCheckButtonCaption(form.formLocked ? unlockCaption : checkCaption);
    form.setPrintPreviewEnabled(form.formLocked);
    showCount(form);
}

}  // namespace qelvane
