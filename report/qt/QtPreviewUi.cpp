/*
 * Asks and tells the person things through modal Qt dialogs placed over the preview window. Each
 * call blocks until its dialog is closed and returns the answer as a value, with an empty optional
 * or false for a cancelled one. Only the print dialog works differently: it leaves its choices in
 * the printer it is given.
 */
#include "report/qt/QtPreviewUi.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace qelvane::report {

QString reportFilter() {
    return QStringLiteral("报表文件 (*.qvr)");
}

QString pdfFilter() {
    return QStringLiteral("PDF 文件 (*.pdf)");
}

void QtPreviewUi::error(const QString& text) {
    QMessageBox::critical(&window_, window_.windowTitle(), text);
}

void QtPreviewUi::information(const QString& title, const QString& text) {
    QMessageBox::information(&window_, title, text);
}

// Qt's own file dialogs: a desktop's native one speaks the system's language, which need not be Chinese.
constexpr QFileDialog::Options kFileDialog = QFileDialog::DontUseNativeDialog;

std::optional<QString> QtPreviewUi::openFile() {
    const QString path = QFileDialog::getOpenFileName(&window_, QStringLiteral("打开报表"), QString(),
                                                      reportFilter(), nullptr, kFileDialog);
    // Qt returns an empty path when the dialog is cancelled.
    return path.isEmpty() ? std::nullopt : std::optional(path);
}

std::optional<SaveChoice> QtPreviewUi::saveFile() {
    // Preselects the report filter; Qt writes the filter chosen in the dialog back into it.
    QString filter = reportFilter();
    const QString path = QFileDialog::getSaveFileName(&window_, QStringLiteral("保存报表"), QString(),
                                                      reportFilter() + QStringLiteral(";;") + pdfFilter(),
                                                      &filter, kFileDialog);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    // Compares the whole filter text, so the list offered above must contain exactly what
    // pdfFilter() returns.
    return SaveChoice{path, filter == pdfFilter()};
}

std::optional<FindRequest> QtPreviewUi::askFind(const FindRequest& last) {
    QDialog dialog(&window_);
    dialog.setWindowTitle(QStringLiteral("查找"));
    // The widgets are children of the dialog on the stack and are deleted with it, so the answer
    // is read before returning.
    auto* text = new QLineEdit(last.text, &dialog);
    auto* matchCase = new QCheckBox(QStringLiteral("区分大小写"), &dialog);
    matchCase->setChecked(last.sensitivity == Qt::CaseSensitive);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("查找"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("查找内容："), &dialog));
    layout->addWidget(text);
    layout->addWidget(matchCase);
    layout->addWidget(buttons);
    // Typing at once replaces the last search text.
    text->selectAll();
    // Confirming an empty text counts as cancelling, so a request that is returned has text to
    // look for.
    if (dialog.exec() != QDialog::Accepted || text->text().isEmpty()) {
        return std::nullopt;
    }
    return FindRequest{text->text(), matchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive};
}

bool QtPreviewUi::askPrint(QPrinter& printer, int pageCount) {
    QPrintDialog dialog(&printer, &window_);
    // Sets the complete list of options. The page range and current page choices are those
    // PreviewWindow::print reads back from the printer.
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintCurrentPage |
                      QAbstractPrintDialog::PrintCollateCopies);
    // Pages are counted from 1 here, and the caller makes sure there is at least one.
    dialog.setMinMax(1, pageCount);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace qelvane::report
