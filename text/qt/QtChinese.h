#pragma once
// Qt's own texts (box buttons, context menus, file and print dialogs) in Chinese whatever the system's
// locale: the programs are Chinese only, so an English or C locale must not turn half of them English.

#include <QString>

namespace qelvane {

// Installs Qt's Simplified Chinese translations on the running application. On failure it returns why,
// naming the file it looked for; the program then goes on with Qt's English texts.
QString installQtChinese();

}  // namespace qelvane
