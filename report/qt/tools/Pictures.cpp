// Makes the README's pictures of the printed page and of the preview: the page of a filled form as a
// PDF (scripts/screenshots.sh turns it into a picture with pdftoppm), and the preview of a form whose
// employer and memo do not fit their boxes.
//   qelvane-report-pictures OUTPUT_FOLDER

#include "form/Form.h"
#include "form/Routines.h"
#include "report/Build.h"
#include "report/Template.h"
#include "report/qt/PageRenderer.h"
#include "report/qt/PreviewWindow.h"
#include "text/qt/QtText.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <cstdio>
#include <string>
#include <utility>

using namespace Qt::StringLiterals;

namespace qelvane::report {
namespace {

// Each text is written here as a UTF-8 literal and turned into GBK before it reaches the form, so
// a raw literal must not be handed to setText. The pairs are applied in list order, and a repeated
// index would keep its last text.
void setTexts(Form& form, std::initializer_list<std::pair<int, const char*>> texts) {
    for (const auto& [index, text] : texts) {
        form.setText(index, gbk(text));
    }
}

// Every call starts from a newly loaded template, so the boxes of one picture cannot end up in the
// other. No progress callback is passed, so nothing can cancel the preparation and value() is
// taken without a test.
PreparedReport prepared(const Form& form) {
    Report report = loadTemplate();
    buildReport(report, form);
    return prepareReport(report).value();
}

// Every box filled, the memo in three paragraphs that wrap.
Form filledForm() {
    Form form;
    setTexts(form, {{idx::edit1, "张三"},
                    {idx::edit2, "1968年05月"},
                    {idx::edit3, "研究所所长"},
                    {idx::edit4, "公安部物证鉴定中心"},
                    {idx::edit5, "中国刑事科学技术协会理事"},
                    {idx::edit6, "研究员"},
                    {idx::edit7, "英语,德语"},
                    {idx::edit9, "1986年至1990年"},
                    {idx::edit10, "中国人民公安大学"},
                    {idx::edit11, "刑事科学技术"},
                    {idx::edit13, "1990年至1993年"},
                    {idx::edit13 + 1, "北京大学"},
                    {idx::edit13 + 2, "法医学"},
                    {idx::edit24, "痕迹检验、法医物证"},
                    {idx::edit25, "010-66668888"},
                    {idx::edit26, "13900001111"},
                    {idx::edit27, "zhangsan@example.cn"}});
    // comboBox7 is missing from this list because its entry has to be appended first, as is done
    // below.
    for (const auto& [list, item] : {std::pair{idx::comboBox1, 0},
                                     {idx::comboBox2, 1},
                                     {idx::comboBox3, 1},
                                     {idx::comboBox4, 1},
                                     {idx::comboBox5, 1},
                                     {idx::comboBox6, 1},
                                     {idx::comboBox8, 1},
                                     {idx::ComboBox9, 1}}) {
        form.setItemIndex(list, item);
    }
    // The text shown in comboBox7 is also added to its list, so the box shows one of its own
    // entries.
    form.appendItem(idx::comboBox7, gbk("痕迹检验"));
    form.setText(idx::comboBox7, gbk("痕迹检验"));
    std::string memo;
    for (int paragraph = 0; paragraph < 3; ++paragraph) {
        // The separator goes before the second and third paragraphs and not after the last, so the
        // memo does not end in an empty line.
        memo += paragraph ? "\r\n" : "";
        for (int i = 0; i < 3; ++i) {
            memo +=
                "主持国家自然科学基金项目“现场痕迹物证的快速检验”，在 Journal of Forensic Sciences "
                "发表论文二十篇。";
        }
    }
    form.setText(idx::Memo1, gbk(memo));
    return form;
}

// The form as it opens, with an employer of two lines and a memo of 25 lines.
Form cutForm() {
    Form form;
    // The opening state is set up first and the texts are laid over it; the other order would let
    // FormCreate act on a form already filled.
    FormCreate(form);
    setTexts(form, {{idx::edit1, "张三"},
                    {idx::edit2, "1968年05月"},
                    {idx::edit3, "研究所所长"},
                    {idx::edit4,
                     "中华人民共和国公安部物证鉴定中心、刑事科学技术研究所与国家毒品实验室联合痕迹检验"
                     "与法医物证研究中心第三研究室"},
                    {idx::edit6, "研究员"},
                    {idx::edit24, "痕迹检验、法医物证"},
                    {idx::edit25, "010-66668888"},
                    {idx::edit26, "13900001111"}});
    for (int list : {idx::comboBox1, idx::comboBox2, idx::comboBox3, idx::comboBox4, idx::comboBox5}) {
        form.setItemIndex(list, 0);
    }
    std::string memo;
    for (int line = 1; line <= 25; ++line) {
        memo += "第" + std::to_string(line) + "行\r\n";
    }
    form.setText(idx::Memo1, gbk(memo));
    return form;
}

int run(const QString& folder) {
    // The PDF comes first, and a failure to save it ends the run before a window is opened.
    const Result<> saved =
        savePdf(prepared(filledForm()), toPath(QDir(folder).filePath(u"report-page.pdf"_s)));
    if (!saved) {
        std::fprintf(stderr, "%s\n", toUtf8(saved.error().message()).c_str());
        return 1;
    }
    PreviewWindow preview(prepared(cutForm()), loadTemplate().settings, Zoom{Zoom::Mode::PageWidth});
    // The zoom fits the page width, so the window's size decides the scale of the page in the
    // picture.
    preview.resize(820, 1000);
    preview.show();
    if (!QTest::qWaitForWindowExposed(&preview)) {
        return 1;
    }
    // Exposure means only that the window is on the screen. This wait keeps the event loop running
    // for 200 ms, so pending layout and painting can finish before the grab.
    QTest::qWait(200);
    return preview.grab().save(QDir(folder).filePath(u"preview-cut-box.png"_s)) ? 0 : 1;
}

}  // namespace
}  // namespace qelvane::report

int main(int argc, char* argv[]) {
    // QApplication takes Qt's own options out of argc and argv, so the arguments are counted after
    // it is made; counted earlier, an option such as -platform would be refused as an extra
    // argument.
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: qelvane-report-pictures OUTPUT_FOLDER\n", stderr);
        return 64;
    }
    return qelvane::report::run(QString::fromLocal8Bit(argv[1]));
}
