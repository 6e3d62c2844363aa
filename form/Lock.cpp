#include "form/Routines.h"

namespace qelvane {

const Text& applicationTitle() {
    static const Text title = gbk("Qelvane");
    return title;
}

Text captionForFile(const std::filesystem::path& path) {
    return applicationTitle() + Text(" ") + fromUtf8Lossy(path.filename().native());
}

void FormCreate(Form& form) {
    form.formLocked = false;
}

void jieMianChange(Form& form) {
    static const Text unlockCaption = gbk("界面解锁");
    static const Text checkCaption = gbk("内容检查");
    for (int i = 1; i < form.count(); ++i) {
        form.setEnabled(i, !form.formLocked);
    }
    form.setCheckButtonCaption(form.formLocked ? unlockCaption : checkCaption);
    form.setPrintPreviewEnabled(form.formLocked);
    showCount(form);
}

}  // namespace qelvane
