#pragma once
// The printed page of a submitted file as a PDF in memory, drawn as the form's preview saves it.

#include "files/Result.h"
#include "report/Report.h"

#include <QByteArray>
#include <QString>

#include <string>

namespace qelvane::panel::serve {

Result<std::string> receiptPdf(const report::Report& design, const QByteArray& raw, const QString& path);

}  // namespace qelvane::panel::serve
