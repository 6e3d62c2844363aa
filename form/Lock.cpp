#include "form/Routines.h"

namespace qelvane {

namespace {

// A file name as code page 936 for the caption. The caption only shows the name, so a character the
// code page cannot hold (or a byte that is not UTF-8) shows as "?"; the path itself stays native.
Text displayName(const std::filesystem::path& name) {
    const std::u8string raw = name.u8string();
    const std::string_view utf8(reinterpret_cast<const char*>(raw.data()), raw.size());
    if (auto whole = fromUtf8(utf8)) {
        return *whole;
    }
    Text shown;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80    ? 1
                                   : lead >= 0xF0 ? 4
                                   : lead >= 0xE0 ? 3
                                   : lead >= 0xC0 ? 2
                                                  : 1;
        bool wellFormed = length > 1 && i + length <= utf8.size();
        for (std::size_t k = 1; wellFormed && k < length; ++k) {
            wellFormed = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
        }
        const auto one = wellFormed || length == 1 ? fromUtf8(utf8.substr(i, length)) : std::nullopt;
        if (one) {
            shown += *one;
        } else {
            shown += Text("?");
        }
        i += wellFormed ? length : 1;
    }
    return shown;
}

}  // namespace

const Text& applicationTitle() {
    static const Text title = gbk("Qelvane");
    return title;
}

Text captionForFile(const std::filesystem::path& path) {
    return applicationTitle() + Text(" ") + displayName(path.filename());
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
