/*
 * Converts between Text and QString by way of UTF-16, leaving the code page work to toUtf16 and
 * fromUtf16.
 */
#include "app/QtText.h"

#include <string_view>

namespace qelvane {

QString toQString(const Text& text) {
    const std::u16string utf16 = toUtf16(text);
    return QString(reinterpret_cast<const QChar*>(utf16.data()), static_cast<qsizetype>(utf16.size()));
}

std::optional<Text> fromQString(const QString& text, char32_t* offending) {
    // A view, not a copy: it holds only while `text` lives unchanged.
    const std::u16string_view utf16(reinterpret_cast<const char16_t*>(text.utf16()),
                                    static_cast<std::size_t>(text.size()));
    return fromUtf16(utf16, offending);
}

QString refusalNotice(char32_t character) {
    const QString shown = QString::fromUcs4(&character, 1);
    // Pads to four digits, so 0xE9 gives 00E9, while 0x1F600 keeps its five.
    const QString code = QString::number(static_cast<uint>(character), 16).toUpper().rightJustified(4, u'0');
    return QString::fromUtf8("字符“%1”（U+%2）不属于中文编码 GBK，无法保存，已拒绝输入。").arg(shown, code);
}

}  // namespace qelvane
