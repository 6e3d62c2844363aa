/*
 * Shows one file in two stacked parts, its check results as text above and its printed page as a
 * picture below. show() builds the text and prepares the page, which stays in prepared_;
 * drawPage() turns that into pixels for the present width, so resizing redraws without parsing the
 * file's bytes again. Both show() and showLoading() drop the earlier page before drawing, so that
 * one file's page does not stand under another file's text.
 */
#include "panel/qt/ExpertDetail.h"

#include "panel/qt/ExpertModel.h"
#include "panel/qt/ExpertPage.h"

#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace qelvane::panel {

using namespace Qt::StringLiterals;

ExpertDetail::ExpertDetail(QWidget* parent)
    : QWidget(parent), faults_(new QTextBrowser), pageArea_(new QScrollArea), page_(new QLabel) {
    faults_->setObjectName(u"faults"_s);
    faults_->setAccessibleName(u"检查结果"_s);
    faults_->setOpenLinks(false);
    page_->setObjectName(u"page"_s);
    page_->setAccessibleName(u"打印页面"_s);
    pageArea_->setAccessibleName(u"打印页面"_s);
    page_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    pageArea_->setWidget(page_);
    pageArea_->setWidgetResizable(true);
    pageArea_->setBackgroundRole(QPalette::Dark);
    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(faults_);
    split->addWidget(pageArea_);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 4);
    split->setSizes({150, 750});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);
}

// Both values go in through a single arg() call, so a "%2" inside a name or path is not taken for
// a placeholder. They are escaped because the result is read as HTML.
QString ExpertDetail::heading(const FileRow& row) {
    return u"<p><b>%1</b><br>%2</p>"_s.arg(
        row.values.isEmpty() ? QString() : row.values.front().toHtmlEscaped(), row.path.toHtmlEscaped());
}

void ExpertDetail::showLoading(const FileRow& row) {
    prepared_.reset();
    unprintable_ = false;
    faults_->setHtml(heading(row) + u"<p style='color:#666'>正在读取……</p>"_s);
    drawPage();
}

void ExpertDetail::show(const std::optional<FileRow>& row, const std::vector<StoredFault>& faults,
                        const QByteArray& bytes) {
    faults_->clear();
    prepared_.reset();
    unprintable_ = false;
    if (!row) {
        faults_->setHtml(
            u"<p style='color:#666'>选中表格中的一位专家，这里显示其文件的全部问题和打印页面；"
            "双击打开该文件。</p>"_s);
        drawPage();
        return;
    }
    QString html = heading(*row);
    if (row->filesOfExpert > 1) {
        html +=
            row->newest
                ? u"<p>此专家共有 %1 个文件，这是最新的一个；表格和名册取这一个。</p>"_s.arg(
                      row->filesOfExpert)
                : u"<p style='color:#8a5a00'>此专家共有 %1 个文件，这是较旧的一个；表格和名册取最新的一个。</p>"_s
                      .arg(row->filesOfExpert);
    }
    if (row->verdict == Verdict::Passed) {
        html += u"<p style='color:#1b6e37'>%1：内容检查没有发现问题。</p>"_s.arg(verdictWord(row->verdict));
    } else if (row->verdict == Verdict::Unreadable) {
        html += u"<p style='color:#c62828'>%1</p>"_s.arg(unreadableText(row->error).toHtmlEscaped());
    } else {
        html += u"<p style='color:#c62828'>%1</p><ol>"_s.arg(faultsHeading(faults.size()));
        for (const StoredFault& fault : faults) {
            // The message is escaped before its carriage returns become line breaks; the other way
            // round the <br> tags would be escaped too and show as text.
            html += u"<li><b>%1</b>（%2）：%3</li>"_s.arg(
                fault.label.toHtmlEscaped(), fault.field.toHtmlEscaped(),
                fault.message.toHtmlEscaped().replace(u"\r"_s, u"<br>"_s));
        }
        html += u"</ol>"_s;
    }
    faults_->setHtml(html);
    if (!bytes.isEmpty()) {
        // Only a file that has bytes but yields no page counts as unprintable; with empty bytes
        // the page area stays blank without a message.
        prepared_ = expertPage(bytes, row->path);
        unprintable_ = !prepared_;
    }
    drawPage();
}

QString ExpertDetail::faultsText() const {
    return faults_->toPlainText();
}

QImage ExpertDetail::page() const {
    return image_;
}

int ExpertDetail::pageWidth() const {
    // The whole page in sight: as wide as the pane, or as the pane's height allows for A4.
    const QSize room = pageArea_->viewport()->size() - QSize(16, 16);
    // For a viewport of 616 by 610 the room is 600 by 594; that height allows 594 * 210 / 297 =
    // 420, so the page is 420 wide. The floor of 200 keeps the width positive in a collapsed pane.
    return std::max(200, std::min(room.width(), room.height() * 210 / 297));
}

void ExpertDetail::drawPage() {
    const int width = pageWidth();
    image_ = prepared_ ? drawExpertPage(*prepared_, width) : QImage();
    if (image_.isNull()) {
        page_->setPixmap(QPixmap());
        page_->setText(unprintable_ ? u"此文件无法生成报表页。"_s : QString());
    } else {
        page_->setPixmap(QPixmap::fromImage(image_));
    }
}

void ExpertDetail::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The image was drawn at an earlier pageWidth(), so equal widths mean that the resize did not
    // affect the page and the drawing can be skipped.
    if (prepared_ && image_.width() != pageWidth()) {
        drawPage();
    }
}

}  // namespace qelvane::panel
