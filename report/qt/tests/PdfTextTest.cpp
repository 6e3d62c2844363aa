#include "report/qt/PageRenderer.h"
#include "report/qt/PdfText.h"
#include "report/qt/Printing.h"
#include "report/qt/ToUnicode.h"
#include "text/CodePageTable.h"
#include "text/qt/QtText.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QRawFont>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace qelvane::report {
namespace {

using namespace Qt::StringLiterals;

// Every character of the code page that prints, as its bytes. The user-defined characters (private
// use, U+E000 to U+F8FF) are left out: no installed face has glyphs for them, so nothing prints.
std::vector<std::string> printableCharacters() {
    const auto prints = [](char16_t c) { return c >= 0x20 && c != 0x7F && (c < 0xE000 || c > 0xF8FF); };
    std::vector<std::string> all;
    for (int b = 0; b < 0x100; ++b) {
        if (prints(codepage::singleByte[b])) {
            all.emplace_back(1, static_cast<char>(b));
        }
    }
    for (int i = 0; i < 126 * 256; ++i) {
        if (prints(codepage::pair[i])) {
            all.push_back({static_cast<char>(0x81 + i / 256), static_cast<char>(i % 256)});
        }
    }
    return all;
}

// A report of one box per page, each box in the next of the report's faces, holding the lines.
PreparedReport boxes(const std::vector<std::vector<Text>>& pages) {
    static const Font faces[] = {
        {gbk("宋体")}, {Text("Arial")}, {gbk("宋体"), 10, true}, {Text("Arial"), 10, true}};
    PreparedReport report;
    report.title = gbk("字符");
    for (const std::vector<Text>& lines : pages) {
        TextObject object = newTextObject();
        object.font = faces[report.pages.size() % std::size(faces)];
        object.bounds = {30, 30, 700, 1040};
        object.flags = 0;
        object.lines = lines;
        PreparedPage page;
        page.objects.push_back(std::move(object));
        report.pages.push_back(std::move(page));
    }
    return report;
}

// How a PDF comes to be: saved from the preview, or printed to a file as the print dialog's "print to
// file" does.
enum class Route { Saved, PrintedToFile };

std::string routeName(const ::testing::TestParamInfo<Route>& info) {
    return info.param == Route::Saved ? "Saved" : "PrintedToFile";
}

// The PDF of the report and its text by pdftotext, one entry per page without the page's trailing
// line breaks.
struct Saved {
    QByteArray pdf;
    QStringList pages;
};

Saved save(const PreparedReport& report, Route route = Route::Saved) {
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    const QString pdf = dir.filePath(u"saved.pdf"_s);
    if (route == Route::Saved) {
        EXPECT_TRUE(savePdf(report, pdf.toStdString()));
    } else {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        std::vector<int> all(report.pages.size());
        std::iota(all.begin(), all.end(), 0);
        const Result<> printed = printPages(printer, report, all);
        EXPECT_TRUE(printed) << (printed ? std::string() : toUtf8(printed.error().message()));
    }
    const QString pdftotext = QStandardPaths::findExecutable(u"pdftotext"_s);
    EXPECT_FALSE(pdftotext.isEmpty())
        << "pdftotext is not installed (scripts/setup.sh installs poppler-utils)";
    const QString txt = dir.filePath(u"saved.txt"_s);
    EXPECT_EQ(QProcess::execute(pdftotext, {u"-enc"_s, u"UTF-8"_s, pdf, txt}), 0);
    Saved saved;
    QFile pdfFile(pdf);
    QFile txtFile(txt);
    EXPECT_TRUE(pdfFile.open(QIODevice::ReadOnly) && txtFile.open(QIODevice::ReadOnly));
    saved.pdf = pdfFile.readAll();
    saved.pages = QString::fromUtf8(txtFile.readAll()).split(u'\f');
    saved.pages.removeLast();  // after the last page break
    for (QString& page : saved.pages) {
        while (page.endsWith(u'\n')) {
            page.chop(1);
        }
    }
    return saved;
}

// pdftotext ends a word at every white-space character, the full-width space too, and writes an ASCII
// space between words.
QString asExtracted(QString text) {
    return text.replace(u'\x3000', u' ');
}

// The latest version of each ToUnicode map of a PDF, merged: the text each glyph stands for.
std::set<std::u16string> textOfGlyphs(const QByteArray& pdf) {
    std::map<QByteArray, ToUnicodeMap> latest;
    static const QByteArray start = "stream\n/CIDInit";
    for (qsizetype at = pdf.indexOf(start); at >= 0; at = pdf.indexOf(start, at + 1)) {
        const qsizetype object = pdf.lastIndexOf(" 0 obj", at);
        const qsizetype line = pdf.lastIndexOf('\n', object);
        const qsizetype end = pdf.indexOf("endstream", at);
        latest[pdf.mid(line + 1, object - line - 1)] =
            parseToUnicode(QByteArrayView(pdf).sliced(at, end - at));
    }
    std::set<std::u16string> texts;
    for (const auto& [object, map] : latest) {
        for (const auto& [code, text] : map) {
            texts.insert(text);
        }
    }
    texts.erase(std::u16string(1, u'\0'));  // the missing-glyph box
    return texts;
}

// Saved or printed to a file, the PDF's text is the text printed.
class PdfTextOf : public ::testing::TestWithParam<Route> {};

INSTANTIATE_TEST_SUITE_P(PdfText, PdfTextOf, ::testing::Values(Route::Saved, Route::PrintedToFile),
                         routeName);

TEST_P(PdfTextOf, EveryCharacterOfTheCodePageCopiesAsItself) {
    std::vector<std::string> characters = printableCharacters();
    std::shuffle(characters.begin(), characters.end(), std::mt19937(936));
    constexpr std::size_t kPerLine = 48;
    constexpr std::size_t kLinesPerPage = 64;
    std::vector<std::vector<Text>> pages;
    for (std::size_t at = 0; at < characters.size(); at += kPerLine) {
        if (pages.empty() || pages.back().size() == kLinesPerPage) {
            pages.emplace_back();
        }
        std::string line;
        for (std::size_t i = at; i < at + kPerLine && i < characters.size(); ++i) {
            line += characters[i];
        }
        pages.back().emplace_back(line);
    }
    const Saved saved = save(boxes(pages), GetParam());

    ASSERT_EQ(saved.pages.size(), static_cast<qsizetype>(pages.size()));
    std::set<std::u16string> printed;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        QStringList lines;
        for (const Text& line : pages[p]) {
            lines.append(toQString(line));
            for (QChar c : lines.back()) {
                printed.insert(std::u16string(1, c.unicode()));
            }
        }
        const QStringList got = saved.pages[static_cast<qsizetype>(p)].split(u'\n');
        const QStringList want = asExtracted(lines.join(u'\n')).split(u'\n');
        for (qsizetype l = 0; l < std::max(want.size(), got.size()); ++l) {
            ASSERT_EQ(got.value(l).toStdU16String(), want.value(l).toStdU16String())
                << "page " << p << " line " << l;
        }
    }
    // The blanks pdftotext cannot show: the space and the full-width space stand for themselves.
    EXPECT_EQ(textOfGlyphs(saved.pdf), printed);
}

TEST_P(PdfTextOf, CharactersThatCameBackAsOthersCopyAsThemselves) {
    // Each line once came back otherwise: glyphs named by a lower code point (㬵, 〈, ∕, 〜, ‵, ‒, the
    // radical ⻚ for 页, tab, U+2003), and a run of ten or more Kangxi radicals from a counting range of the
    // map. pdftotext writes every white-space character as an ASCII space, the full-width space too.
    struct Row {
        const char* printed;
        const char* extracted;
    };
    const Row rows[] = {
        {"胶〈〉／～｀–", "胶〈〉／～｀–"},
        {"ab cd　ef", "ab cd ef"},
        {"一丨丶丿乙亅二亠人儿入八冂冖冫几凵刀力勹匕匚匸十卜卩厂厶又",
         "一丨丶丿乙亅二亠人儿入八冂冖冫几凵刀力勹匕匚匸十卜卩厂厶又"},
        {"工作单位生民月页", "工作单位生民月页"},
        {"兀兀∕／‵｀", "兀兀∕／‵｀"},
    };
    std::vector<Text> page;
    QStringList want;
    for (const Row& row : rows) {
        page.push_back(gbk(row.printed));
        want.append(QString::fromUtf8(row.extracted));
    }
    const Saved saved = save(boxes({page, page}), GetParam());  // in the serif face and the sans face
    ASSERT_EQ(saved.pages.size(), 2);
    for (const QString& text : saved.pages) {
        EXPECT_EQ(text.toStdU16String(), want.join(u'\n').toStdU16String());
    }
    const std::set<std::u16string> glyphs = textOfGlyphs(saved.pdf);
    for (char16_t c : {u' ', u'\x3000', u'\x2013'}) {
        EXPECT_TRUE(glyphs.contains(std::u16string(1, c))) << static_cast<int>(c);
    }
    for (char16_t c : {u'\t', u'\x2003', u'\x2012', u'\x2EDA', u'\x2F00', u'\x3B35'}) {
        EXPECT_FALSE(glyphs.contains(std::u16string(1, c))) << static_cast<int>(c);
    }
}

// The text of the first pages of a PDF as MuPDF extracts it, white space as it is in the PDF, one entry
// per page.
QStringList textByMupdf(const QByteArray& pdf, int pageCount) {
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    QFile file(dir.filePath(u"in.pdf"_s));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size());
    file.close();
    const QString mutool = QStandardPaths::findExecutable(u"mutool"_s);
    EXPECT_FALSE(mutool.isEmpty()) << "mutool is not installed (scripts/setup.sh installs mupdf-tools)";
    // Page by page; a page's lines without the blank lines between blocks.
    QStringList pages;
    for (int n = 1; n <= pageCount; ++n) {
        const QString txt = dir.filePath(u"page%1.txt"_s.arg(n));
        EXPECT_EQ(
            QProcess::execute(mutool, {u"convert"_s, u"-F"_s, u"text"_s, u"-O"_s, u"preserve-whitespace"_s,
                                       u"-o"_s, txt, file.fileName(), QString::number(n)}),
            0);
        QFile page(txt);
        EXPECT_TRUE(page.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(page.readAll()).split(u'\n');
        lines.removeAll(QString());
        pages.append(lines.join(u'\n'));
    }
    return pages;
}

TEST_P(PdfTextOf, TheFullWidthSpaceIsInThePdfAsItself) {
    // Leading, inner, doubled and trailing, beside ASCII spaces. The full-width space is drawn with its
    // glyph, which the text map names U+3000; readers that keep white space as it is (MuPDF told so)
    // copy it as U+3000, while pdftotext and MuPDF by default write every white space as an ASCII space.
    const QString lines = u"ab\u3000cd\n\u3000开头\n两个\u3000\u3000空格\n结尾\u3000。\nab cd"_s;
    std::vector<Text> page;
    for (const QString& line : lines.split(u'\n')) {
        page.push_back(*fromQString(line));
    }
    const Saved saved = save(boxes({page, page}), GetParam());  // in the serif face and the sans face
    const QStringList pages = textByMupdf(saved.pdf, 2);
    ASSERT_EQ(pages.size(), 2);
    for (const QString& text : pages) {
        EXPECT_EQ(text.toStdU16String(), lines.toStdU16String());
    }
}

TEST(PdfText, TwinFacesDrawTheSamePage) {
    // Characters drawn from a twin face look exactly as the face would draw them.
    const QString text = u"兀兀∕／‵｀凉凉墫壿A"_s;
    for (const char* family : {"宋体", "Arial"}) {
        Font font;
        font.family = gbk(family);
        FontBook fonts;
        QImage plain(1400, 120, QImage::Format_RGB32);
        QImage twins(plain.size(), QImage::Format_RGB32);
        plain.fill(Qt::white);
        twins.fill(Qt::white);
        {
            QPainter painter(&plain);
            painter.setFont(fonts.font(font));
            painter.drawText(QPointF(0, 100), text);
        }
        {
            QPainter painter(&twins);
            painter.translate(0, 100);
            fonts.drawText(painter, font, text);
        }
        EXPECT_EQ(plain, twins) << family;
        std::size_t faces = 0;
        for (const FaceText& drawn : fonts.drawnText()) {
            faces += drawn.characters.empty() ? 0 : 1;
        }
        EXPECT_GE(faces, 2u) << family << ": the twins come from a face of their own";
    }
}

TEST(PdfText, ToUnicodeMapsReadEveryFormOfEntry) {
    const QByteArray cmap =
        "2 beginbfrange\n<0001> <0003> [<0054> <2F63> <D83DDE00>]\n<0010> <0012> <2F00>\nendbfrange\n"
        "1 beginbfchar\n<0020><0009>\nendbfchar\n<0030> <0031> outside a section\n"
        "1 beginbfrange <0040> <0041> [<0041>] endbfrange\n";
    const ToUnicodeMap expected{{1, u"T"},         {2, u"\x2F63"},    {3, u"\xD83D\xDE00"}, {0x10, u"\x2F00"},
                                {0x11, u"\x2F01"}, {0x12, u"\x2F02"}, {0x20, u"\t"},        {0x40, u"A"}};
    EXPECT_EQ(parseToUnicode(cmap), expected);
    EXPECT_EQ(parseToUnicode(writeToUnicode(expected)), expected);

    ToUnicodeMap many;
    for (unsigned c = 0; c < 250; ++c) {
        many[c] = std::u16string(1, static_cast<char16_t>(0x4E00 + c));
    }
    const QByteArray written = writeToUnicode(many);
    EXPECT_EQ(written.count("100 beginbfchar"), 2);  // sections hold at most 100 entries
    EXPECT_EQ(parseToUnicode(written), many);
}

TEST(PdfText, TheUpdateDoesNotDependOnHowTheBytesCameAndPointsIntoTheFile) {
    QByteArray source;
    FontBook fonts;
    {
        QBuffer buffer(&source);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        const int all[] = {0};
        paintPages(writer, boxes({{gbk("一丨丶丿乙亅二亠人儿 胶")}}), all, fonts);
    }
    const std::vector<FaceText> drawn = fonts.drawnText();
    const auto update = [&](qsizetype chunk, qint64 start) {
        PdfTextFix fix(start);
        for (qsizetype at = 0; at < source.size(); at += chunk) {
            fix.feed(QByteArrayView(source).sliced(at, std::min(chunk, source.size() - at)));
        }
        return fix.update(drawn);
    };
    const QByteArray whole = update(source.size(), 0);
    EXPECT_EQ(update(1, 0), whole);
    EXPECT_EQ(update(4093, 0), whole);

    // The cross-reference entries and startxref give offsets in the file: where the update starts is
    // where its first object is, wherever the fed bytes began (a booklet feeds only its tail).
    const auto firstOffset = [](const QByteArray& bytes) {
        const qsizetype xref = bytes.lastIndexOf("\nxref\n");
        return bytes.mid(bytes.indexOf('\n', xref + 6) + 1, 10).toLongLong();
    };
    ASSERT_FALSE(whole.isEmpty());
    EXPECT_TRUE(whole.startsWith(QByteArray::number(whole.left(whole.indexOf(' ')).toInt()) + " 0 obj\n"));
    EXPECT_EQ(firstOffset(whole), source.size());
    EXPECT_EQ(firstOffset(update(source.size(), 5000)), source.size() + 5000);
    EXPECT_TRUE(whole.endsWith("startxref\n" + QByteArray::number(source.size() + whole.indexOf("xref\n")) +
                               "\n%%EOF\n"));
}

}  // namespace
}  // namespace qelvane::report
