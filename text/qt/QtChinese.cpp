#include "text/qt/QtChinese.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <langinfo.h>

#include <clocale>

using namespace Qt::StringLiterals;

namespace qelvane {

namespace {

// Qt 6 asks for the kinds its file dialogs show ("Folder", "%1 File") in the context
// QAbstractFileIconProvider, while its Chinese catalogue holds them under QFileDialog.
class MovedContexts : public QTranslator {
  public:
    MovedContexts(const QTranslator& qt, QObject* parent) : QTranslator(parent), qt_(qt) {}
    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override {
        return qstrcmp(context, "QAbstractFileIconProvider") == 0
                   ? qt_.translate("QFileDialog", source, disambiguation, n)
                   : QString();
    }
    bool isEmpty() const override { return false; }

  private:
    const QTranslator& qt_;
};

}  // namespace

ChineseSystemLocale::ChineseSystemLocale() {
    if (qEnvironmentVariableIsSet("LC_ALL")) {
        lcAll_ = qgetenv("LC_ALL");
    }
    qputenv("LC_ALL", "zh_CN.UTF-8");
}

ChineseSystemLocale::~ChineseSystemLocale() {
    if (lcAll_) {
        qputenv("LC_ALL", *lcAll_);
    } else {
        qunsetenv("LC_ALL");
    }
    // The C library took the Chinese locale (or, where it is not installed, none) while Qt started.
    // Characters stay UTF-8 as Qt wants them, as Qt itself does in a locale that is not.
    std::setlocale(LC_ALL, "");
    if (qstrcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
}

QString installQtChinese() {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(u"qtbase_zh_CN"_s, folder)) {
        delete translator;
        return u"无法读取 Qt 的中文翻译 %1/qtbase_zh_CN.qm（软件包 qt6-translations-l10n），Qt 自带的文字将是英文。"_s
            .arg(folder);
    }
    QCoreApplication::installTranslator(translator);
    QCoreApplication::installTranslator(new MovedContexts(*translator, translator));
    // Dates, sizes and paper names in the dialogs follow the translations, not the system's locale.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    return {};
}

}  // namespace qelvane
