#pragma once
// Qt's own texts (box buttons, context menus, file and print dialogs) in Chinese whatever the system's
// locale: the programs are Chinese only, so an English or C locale must not turn half of them English.

#include <QByteArray>
#include <QString>

#include <optional>

namespace qelvane {

// Qt's system locale, in which its file dialogs write dates and which QLocale::setDefault does not
// change, is read from the environment once, while the application is made. An application made while
// a ChineseSystemLocale lives has a Chinese system locale; afterwards the environment and the C
// library's locale are the person's own again, also for the programs started from this one.
class ChineseSystemLocale {
  public:
    ChineseSystemLocale();
    ~ChineseSystemLocale();
    ChineseSystemLocale(const ChineseSystemLocale&) = delete;
    ChineseSystemLocale& operator=(const ChineseSystemLocale&) = delete;

  private:
    std::optional<QByteArray> lcAll_;  // as it was; nothing when it was not set
};

// Installs Qt's Simplified Chinese translations on the running application. On failure it returns why,
// naming the file it looked for; the program then goes on with Qt's English texts.
QString installQtChinese();

}  // namespace qelvane
