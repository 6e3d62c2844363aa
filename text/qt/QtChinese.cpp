#include "text/qt/QtChinese.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace qelvane {

QString installQtChinese() {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(u"qtbase_zh_CN"_s, folder)) {
        delete translator;
        return u"Qt's Chinese translations %1/qtbase_zh_CN.qm cannot be read (package qt6-translations-l10n)"_s
            .arg(folder);
    }
    QCoreApplication::installTranslator(translator);
    // Dates, sizes and paper names in the dialogs follow the translations, not the system's locale.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    return {};
}

}  // namespace qelvane
