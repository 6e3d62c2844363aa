#include "text/qt/QtText.h"

#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

namespace qelvane {
namespace {

using namespace Qt::StringLiterals;

TEST(QtText, CodePageTextRoundTripsByteForByte) {
    // A lead byte followed by a digit does not decode; it travels as a lone surrogate.
    const Text bytes = gbk("专家，Ａ１abc") + Text(
                                                  "\x80\x81"
                                                  "0");
    const QString shown = toQString(bytes);
    EXPECT_EQ(shown,
              u"专家，Ａ１abc€\xDC81"
              "0"_s);
    EXPECT_EQ(fromQString(shown), bytes);
    EXPECT_EQ(withQStringView(bytes, [](QStringView view) { return view.toString(); }), shown);
    EXPECT_EQ(fromSource("宋体"), u"宋体"_s);
}

TEST(QtText, RefusesWhatTheFileCannotHoldAndNamesIt) {
    struct Case {
        QString input;
        char32_t offending;
        QString code;
    };
    const Case cases[] = {
        {u"a\U00020000b"_s, U'\U00020000', u"U+20000"_s},
        {u"甲\u00A0乙"_s, U'\u00A0', u"U+00A0"_s},
        // A zero character would end the line in the data file and lose every value after it.
        {u"ab\0cd"_s, U'\0', u"U+0000"_s},
        {u"\0"_s, U'\0', u"U+0000"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        char32_t offending = 0xFFFF;
        EXPECT_FALSE(fromQString(c.input, &offending));
        EXPECT_EQ(offending, c.offending);
        EXPECT_EQ(refusalNotice(c.offending).count(c.code), 1);
    }
}

TEST(QtText, PathsOutsideTheCodePageSurvive) {
    // The path stays native: a folder name the code page cannot hold still works.
    const QString name = u"/tmp/\U0001F600 caf\u00E9/专家.si"_s;
    EXPECT_EQ(toPath(name), std::filesystem::path(name.toStdString()));
    EXPECT_EQ(fromPath(toPath(name)), name);
    // A name in code page 936 bytes, as unpacked from an archive made on Windows: shown with a
    // stand-in, and the same bytes again when turned back into a path.
    const std::filesystem::path gbkName(std::string("/tmp/\xD5\xC5\xC8\xFD.si"));
    EXPECT_EQ(fromPath(gbkName), u"/tmp/\uFFFDD5\uFFFDC5\uFFFDC8\uFFFDFD.si"_s);
    EXPECT_EQ(toPath(fromPath(gbkName)), gbkName);
}

TEST(QtText, StoredColoursAreBlueGreenRedWords) {
    EXPECT_EQ(toQColor(colour::warningYellow), QColor(255, 255, 0));
    EXPECT_EQ(toQColor(colour::errorPink), QColor(255, 182, 193));
    EXPECT_EQ(toQColor(0x00123456), QColor(0x56, 0x34, 0x12));
    const QPalette palette = QGuiApplication::palette();
    EXPECT_EQ(toQColor(colour::systemWindow), palette.color(QPalette::Base));
    EXPECT_EQ(toQColor(colour::systemWindowText), palette.color(QPalette::WindowText));
    EXPECT_EQ(toQColor(colour::systemButtonFace), palette.color(QPalette::Button));
}

}  // namespace
}  // namespace qelvane
