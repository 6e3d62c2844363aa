#pragma once
// Everything in the preview that needs a person: boxes, the file dialogs, the find and print dialogs.
// The preview talks to the person only through this seam, so that tests can script it.

#include <QString>

#include <optional>

class QPrinter;

namespace qelvane::report {

struct FindRequest {
    QString text;
    Qt::CaseSensitivity sensitivity = Qt::CaseInsensitive;
};

struct SaveChoice {
    QString path;
    bool pdf = false;  // the PDF filter was chosen
};

class PreviewUi {
  public:
    virtual ~PreviewUi() = default;

    // An error box titled with the preview's caption.
    virtual void error(const QString& text) = 0;
    virtual void information(const QString& title, const QString& text) = 0;
    // The open dialog for report files; nothing when cancelled.
    virtual std::optional<QString> openFile() = 0;
    // The save dialog offering the report file and PDF; nothing when cancelled.
    virtual std::optional<SaveChoice> saveFile() = 0;
    // The find dialog, filled in with the last search; nothing when cancelled.
    virtual std::optional<FindRequest> askFind(const FindRequest& last) = 0;
    // The print dialog, which sets up the printer, range and copies; false when cancelled.
    virtual bool askPrint(QPrinter& printer, int pageCount) = 0;
};

// File filters of the open and save dialogs.
QString reportFilter();
QString pdfFilter();

}  // namespace qelvane::report
