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
        return u"无法读取 Qt 的中文翻译 %1/qtbase_zh_CN.qm（软件包 qt6-translations-l10n），Qt 自带的文字将是英文。"_s
            .arg(folder);
    }
    QCoreApplication::installTranslator(translator);
    // Dates, sizes and paper names in the dialogs follow the translations, not the system's locale.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    return {};
}

}  // namespace qelvane
