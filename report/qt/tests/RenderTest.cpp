/*
 * Draws a filled-in report and checks the pixels against box positions given in report units. One
 * path paints page one straight into an image; the other writes PDFs, by saving and by printing,
 * and has pdftoppm turn them into pictures of the same scale, so one set of frame and title checks
 * serves both. The checks look for dark pixels near expected edges and compare the centre of that
 * ink with the edge. Further tests send oversized and undecodable text through the same chain of
 * building, preparing and drawing.
 */
#include "report/Build.h"
#include "report/Template.h"
#include "report/qt/PageRenderer.h"
#include "report/qt/Printing.h"

#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace qelvane::report {
namespace {

// A picture handed to expectFrames or expectTitle must have this scale, because both multiply by
// it to find their pixels.
constexpr double kScale = 2.0;  // device pixels per report unit in these pictures

PreparedReport filledReport() {
    Form form;
    form.setText(idx::edit1, gbk("张三"));
    form.setItemIndex(idx::comboBox1, 0);
    form.setText(idx::Memo1, gbk("主要学术成就第一段。\r\n第二段：Research on forensic science."));
    form.setItemIndex(idx::ComboBox9, 1);
    Report report = loadTemplate();
    buildReport(report, form);
    return prepareReport(report).value();
}

QImage drawnPage(const PreparedReport& report) {
    const PreparedPage& page = report.pages.at(0);
    QImage image(static_cast<int>(std::ceil(page.widthUnits() * kScale)),
                 static_cast<int>(std::ceil(page.heightUnits() * kScale)), QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so without the fill leftover memory could count as
    // ink.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(kScale, kScale);
    FontBook fonts;
    // Layout and painting share one FontBook and work in report units; the painter's scale turns
    // them into pixels.
    paintPage(painter, page, layoutPage(page, fonts), fonts);
    return image;
}

// Positions outside the picture count as paper, so a scan may run past an edge. Grey of 128 or
// more is paper too, which drops the faint fringe of smoothed lines.
bool dark(const QImage& image, int x, int y) {
    return x >= 0 && y >= 0 && x < image.width() && y < image.height() && qGray(image.pixel(x, y)) < 128;
}

// The centre, in pixels, of the dark pixels of a row or column between two positions in report units;
// NaN when there are none.
double inkCentre(const QImage& image, bool alongRow, int at, double from, double to) {
    int first = -1;
    int last = -1;
    // Floor and ceil widen the range to whole pixels: 81 to 85.5 units scans pixels 162 to 170.
    for (int i = static_cast<int>(std::floor(from * kScale)); i < static_cast<int>(std::ceil(to * kScale));
         ++i) {
        if (alongRow ? dark(image, i, at) : dark(image, at, i)) {
            first = first < 0 ? i : first;
            last = i;
        }
    }
    // The last pixel reaches to last + 1, hence the added one: dark pixels 167 and 168 give 168.0,
    // exactly the edge at 84 units. Gaps between the first and last dark pixel go unnoticed. The
    // NaN for a missing line fails EXPECT_NEAR, as no comparison with NaN holds.
    return first < 0 ? std::nan("") : (first + last + 1) / 2.0;
}

struct Edge {
    // Serves only to name the row in a failure message.
    int index;
    Rect printed;
};

// The telling rows: label frames, a field, lists, the memo and the rows under it.
const Edge kTellingRows[] = {
    {0, {84, 224, 86, 24}},    {1, {170, 224, 97, 24}},  {3, {375, 224, 108, 24}}, {24, {84, 367, 122, 119}},
    {53, {84, 620, 588, 276}}, {54, {84, 896, 281, 24}}, {59, {582, 896, 90, 24}},
};

// Every frame line lies centred on its box's edge, within one device pixel.
void expectFrames(const QImage& image) {
    // A failed ASSERT leaves just this helper; the calling test goes on.
    ASSERT_GE(image.width(), static_cast<int>(757 * kScale));
    for (const Edge& e : kTellingRows) {
        SCOPED_TRACE(e.index);
        const Rect& r = e.printed;
        // The middle row crosses the left and right frame lines, the middle column the top and
        // bottom ones. For the first box the row is (224 + 12) * 2 = 472.
        const int midRow = static_cast<int>((r.top + r.height / 2.0) * kScale);
        const int midColumn = static_cast<int>((r.left + r.width / 2.0) * kScale);
        // The window reaches 3 units outside the box but only 1.5 inside, which leaves text in the
        // box little room to be taken for the line.
        EXPECT_NEAR(inkCentre(image, true, midRow, r.left - 3, r.left + 1.5), r.left * kScale, 1.0);
        // Neighbouring boxes share an edge: the first box ends at 84 + 86 = 170, where the second
        // begins, so both rows must find the same line.
        const double right = r.left + r.width;
        EXPECT_NEAR(inkCentre(image, true, midRow, right - 1.5, right + 3), right * kScale, 1.0);
        EXPECT_NEAR(inkCentre(image, false, midColumn, r.top - 3, r.top + 1.5), r.top * kScale, 1.0);
        const double bottom = r.top + r.height;
        EXPECT_NEAR(inkCentre(image, false, midColumn, bottom - 1.5, bottom + 3), bottom * kScale, 1.0);
    }
}

void expectTitle(const QImage& image) {
    // The title's ink is centred in the title box 92, 113, 572 x 46 (inner width 567.5 from x 94).
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = static_cast<int>(113 * kScale); y < static_cast<int>(159 * kScale); ++y) {
        for (int x = static_cast<int>(92 * kScale); x < static_cast<int>(664 * kScale); ++x) {
            if (dark(image, x, y)) {
                // The bounds start inverted and are half-open, so with no ink right stays -1 and
                // the assertion below the loops fails.
                left = std::min(left, x);
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
        }
    }
    ASSERT_GT(right, left) << "no title drawn";
    // The expected centre is (94 + 283.75) * 2 = 755.5 pixels, give or take 6.
    EXPECT_NEAR((left + right) / 2.0, (94 + 567.5 / 2) * kScale, 3 * kScale);
    EXPECT_NEAR((top + bottom) / 2.0, (113 + 46 / 2.0) * kScale, 4 * kScale);
    EXPECT_GT(right - left, 200 * kScale);  // 22-point text, not a sliver
}

TEST(PageRendering, FaceHasChineseGlyphs) {
    FontBook fonts;
    // Both family names must lead to a face with Chinese glyphs, the Latin one included.
    for (const char* family : {"宋体", "Arial"}) {
        Font font;
        font.family = gbk(family);
        const QFontMetricsF metrics(fonts.font(font));
        EXPECT_TRUE(metrics.inFont(QChar(0x59D3))) << family;  // 姓
        // A Chinese character is one em wide: ten points at 96 units per inch make 13.33 units.
        EXPECT_NEAR(fonts.width(font, u"姓"), 96.0 / 72.0 * 10, 0.5) << family;
    }
}

TEST(PageRendering, ImageHasTheFramesAtTheirPositions) {
    const QImage image = drawnPage(filledReport());
    expectFrames(image);
    expectTitle(image);
}

TEST(PageRendering, PdfAndPrinterPagesHaveTheFramesAtTheirPositions) {
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    ASSERT_FALSE(pdftoppm.isEmpty()) << "pdftoppm is not installed (scripts/setup.sh installs poppler-utils)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const PreparedReport report = filledReport();

    const QString saved = dir.filePath(QStringLiteral("saved.pdf"));
    ASSERT_TRUE(savePdf(report, saved.toStdString()));
    const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
    {
        // The block destroys the printer before pdftoppm reads its file.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        // Page indices count from zero.
        const int pages[] = {0};
        EXPECT_TRUE(printPages(printer, report, pages));
    }

    for (const QString& pdf : {saved, printed}) {
        SCOPED_TRACE(pdf.toStdString());
        // Removes ".pdf"; with -singlefile, pdftoppm adds ".png" to this stem and no page number.
        const QString stem = pdf.chopped(4);
        // At kScale * kUnitsPerInch dots per inch one report unit covers kScale pixels, as in
        // drawnPage, so the same checks fit.
        const QStringList arguments{QStringLiteral("-r"),
                                    QString::number(kScale * kUnitsPerInch, 'f', 8),
                                    QStringLiteral("-png"),
                                    QStringLiteral("-singlefile"),
                                    pdf,
                                    stem};
        ASSERT_EQ(QProcess::execute(pdftoppm, arguments), 0);
        const QImage image(stem + QStringLiteral(".png"));
        ASSERT_FALSE(image.isNull());
        expectFrames(image);
        expectTitle(image);
    }

    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    ASSERT_FALSE(pdftotext.isEmpty())
        << "pdftotext is not installed (scripts/setup.sh installs poppler-utils)";
    const QString text = dir.filePath(QStringLiteral("saved.txt"));
    ASSERT_EQ(QProcess::execute(pdftotext, {saved, text}), 0);
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Finding the words here shows that the PDF carries its text as characters, which the pictures
    // cannot tell.
    const QString content = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(content.contains(QStringLiteral("Torvenk专家推荐表"))) << content.toStdString();
    EXPECT_TRUE(content.contains(QStringLiteral("张三")));
    EXPECT_TRUE(content.contains(QStringLiteral("受教育情况")));
    // Characters whose glyphs the faces share with radicals come back as the ideographs.
    for (const QString& label : {QStringLiteral("出生年月"), QStringLiteral("工作单位"),
                                 QStringLiteral("一级专业"), QStringLiteral("最高学位或学历")}) {
        EXPECT_TRUE(content.contains(label)) << label.toStdString();
    }
}

TEST(PageRendering, HugeTextsDrawInsideTheirBoxes) {
    Form form;
    std::string megabyte;
    // Each of the 2^19 rounds adds two bytes, one megabyte in total, with a line break after every
    // 49 characters.
    for (int i = 0; i < (1 << 19); ++i) {
        megabyte += i % 50 == 49 ? "\r\n" : "\xD6\xD0";
    }
    form.setText(idx::Memo1, Text(megabyte));
    // One unbroken word, with no space at which a line could end.
    form.setText(idx::edit1, Text(std::string(100000, 'W')));
    Report report = loadTemplate();
    buildReport(report, form);
    const PreparedReport prepared = prepareReport(report).value();
    const QImage image = drawnPage(prepared);
    // Nothing spills out: just outside the name field and under the memo the paper stays white.
    for (int x = static_cast<int>(170 * kScale); x < static_cast<int>(267 * kScale); ++x) {
        // Row 221 lies 3 units above the field's top edge at 224, clear of the frame line itself.
        EXPECT_FALSE(dark(image, x, static_cast<int>(221 * kScale))) << x;
    }
    // Row 936 lies 16 units below the boxes that end at 920; every seventh pixel is sampled.
    for (int x = static_cast<int>(90 * kScale); x < static_cast<int>(660 * kScale); x += 7) {
        EXPECT_FALSE(dark(image, x, static_cast<int>(936 * kScale))) << x;
    }
    expectTitle(image);
}

TEST(PageRendering, UndecodableBytesAndControlCharactersDrawAndSave) {
    Form form;
    // The explicit length keeps the zero byte and what follows it; without it the string would end
    // after three bytes.
    form.setText(idx::edit1, Text(std::string("\x81 \xFF\x00\t[a]\xD6", 9)));
    form.setText(idx::Memo1, Text(std::string("\x1B\x7F\xA2\xA1\xFE\x7F\r\r\n\n", 10)));
    Report report = loadTemplate();
    buildReport(report, form);
    const PreparedReport prepared = prepareReport(report).value();
    // Odd text must not move or hide the frames.
    expectFrames(drawnPage(prepared));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_TRUE(savePdf(prepared, dir.filePath(QStringLiteral("odd.pdf")).toStdString()));
}

}  // namespace
}  // namespace qelvane::report
