#pragma once
// A PDF font's ToUnicode CMap: for each character code (a CID of a two-byte font) the text it stands for.

#include <QByteArray>
#include <QByteArrayView>

#include <map>
#include <string>

namespace qelvane::report {

using ToUnicodeMap = std::map<unsigned, std::u16string>;

// The entries of the bfchar and bfrange sections of a CMap; what is no such entry is passed over.
ToUnicodeMap parseToUnicode(QByteArrayView cmap);

// A CMap of the entries as bfchar sections.
QByteArray writeToUnicode(const ToUnicodeMap& map);

}  // namespace qelvane::report
