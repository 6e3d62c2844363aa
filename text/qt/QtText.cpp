/*
 * Carries text and paths between the program's own types and Qt's, leaving the code page work to
 * decodeInto and fromUtf16.
 */
#include "text/qt/QtText.h"

#include "files/FileSystem.h"

namespace qelvane {

QString toQString(const Text& text) {
    // Decoded in place: a memo of many megabytes is not copied once more.
    QString out(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    // The string starts with one unit per byte, the most decodeInto can write, and is then cut to
    // the count it returns.
    out.truncate(static_cast<qsizetype>(decodeInto(text.bytes(), reinterpret_cast<char16_t*>(out.data()))));
    return out;
}

std::optional<Text> fromQString(const QString& text, char32_t* offending) {
    // This has to be checked here, because fromUtf16 accepts U+0000 and would write it as a zero
    // byte.
    if (text.contains(QChar(u'\0'))) {
        if (offending != nullptr) {
            *offending = U'\0';
        }
        return std::nullopt;
    }
    const std::u16string_view utf16(reinterpret_cast<const char16_t*>(text.utf16()),
                                    static_cast<std::size_t>(text.size()));
    return fromUtf16(utf16, offending);
}

QString refusalNotice(char32_t character) {
    return QString::fromStdString(refusalNoticeUtf8(character));
}

QString fromSource(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::filesystem::path toPath(const QString& name) {
    return pathFromText(name.toStdString());
}

QString fromPath(const std::filesystem::path& path) {
    return QString::fromStdString(pathText(path));
}

}  // namespace qelvane
