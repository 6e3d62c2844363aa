#include "app/QtUi.h"

#include "form/Routines.h"
#include "text/qt/QtText.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QWidget>

#include <exception>

using namespace Qt::StringLiterals;

namespace qelvane {

namespace {

// Qt's own dialog, titled after the command: a desktop's native dialog speaks the system's language,
// which need not be Chinese.
void prepareDialog(QFileDialog& dialog, const QString& title) {
    dialog.setWindowTitle(title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(dataFileFilter());
}

// A box whose top-left corner goes where the program asks, per axis; an axis without a place (or a
// negative one) is centred on the screen. It is placed once it has its final size, before it appears.
class PlacedBox : public QMessageBox {
  public:
    PlacedBox(QWidget* parent, QMessageBox::Icon icon, QString text, std::optional<Point> at)
        : QMessageBox(parent), at_(at) {
        setWindowTitle(toQString(applicationTitle()));
        setIcon(icon);
        setTextFormat(Qt::PlainText);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
        setText(text);
    }
    PlacedBox(QWidget& parent, QMessageBox::Icon icon, const Text& text, std::optional<Point> at)
        : PlacedBox(&parent, icon, toQString(text), at) {}

  protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        const QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : this->screen();
        const QRect area = screen->availableGeometry();
        const QRect frame = frameGeometry();
        const QPoint centred = area.center() - QPoint(frame.width() / 2, frame.height() / 2);
        const bool placeX = at_ && at_->x >= 0;
        const bool placeY = at_ && at_->y >= 0;
        move(placeX ? at_->x : centred.x(), placeY ? at_->y : centred.y());
    }

  private:
    std::optional<Point> at_;
};

}  // namespace

QtUi::QtUi(QWidget& window, const std::array<QWidget*, kEntryControlCount>& entry)
    : window_(window), entry_(entry) {}

void QtUi::message(const Text& text) {
    PlacedBox box(window_, QMessageBox::NoIcon, text, std::nullopt);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void QtUi::warning(const Text& text, std::optional<Point> at) {
    PlacedBox box(window_, QMessageBox::Warning, text, at);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void QtUi::error(const Text& text, std::optional<Point> at) {
    PlacedBox box(window_, QMessageBox::Critical, text, at);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

bool QtUi::confirm(const Text& text, std::optional<Point> at) {
    PlacedBox box(window_, QMessageBox::Question, text, at);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    box.exec();
    return box.clickedButton() == box.button(QMessageBox::Yes);
}

std::optional<std::filesystem::path> QtUi::openFile() {
    QFileDialog dialog(&window_);
    prepareDialog(dialog, u"导入数据"_s);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name of a file that does not exist is accepted; reading it then reports the failure.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!lastOpened_.isEmpty()) {
        dialog.selectFile(lastOpened_);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    lastOpened_ = dialog.selectedFiles().constFirst();
    return toPath(lastOpened_);
}

std::optional<std::filesystem::path> QtUi::saveFile(const std::filesystem::path& proposed) {
    QFileDialog dialog(&window_);
    prepareDialog(dialog, u"导出数据"_s);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The export command asks about replacing a file itself, after it has settled the extension.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(fromPath(proposed));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return toPath(dialog.selectedFiles().constFirst());
}

Point QtUi::fieldMessagePoint(int index) {
    const QWidget* widget = entry_.at(static_cast<std::size_t>(index));
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    return Point{origin.x(), origin.y() + widget->height()};
}

void runHandler(const std::function<void()>& handler) {
    QString error;
    try {
        handler();
        return;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QString::fromUtf8("发生了未知错误。");
    }
    PlacedBox box(QApplication::activeWindow(), QMessageBox::Critical, error, std::nullopt);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

QString dataFileFilter() {
    return QString::fromUtf8("专家信息文件 (*.si)");
}

}  // namespace qelvane
