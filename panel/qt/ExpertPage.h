#pragma once
// The printed page of one expert, as the form's preview prints it: the file's bytes are read into a
// form by the import command's reader and the report is built, prepared and drawn by the report code.

#include "report/Prepare.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace qelvane::panel {

// The prepared page; nothing when the bytes are no data file.
std::optional<report::PreparedPage> expertPage(const QByteArray& bytes, const QString& path);
// The page drawn `width` pixels wide on white.
QImage drawExpertPage(const report::PreparedPage& page, int width);

}  // namespace qelvane::panel
