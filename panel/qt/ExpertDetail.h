#pragma once
// Beside the table: the selected expert's faults in full and the page as the form's preview prints it.

#include "panel/review/Words.h"
#include "report/Prepare.h"

#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QTextBrowser;

namespace qelvane::panel {

class ExpertDetail : public QWidget {
    Q_OBJECT
  public:
    explicit ExpertDetail(QWidget* parent = nullptr);

    // Shows the file's faults and its page; nothing selected clears the pane.
    void show(const std::optional<FileRow>& row, const std::vector<StoredFault>& faults,
              const QByteArray& bytes);
    // Shows the file while its faults and page are read.
    void showLoading(const FileRow& row);
    QString faultsText() const;
    // The page as drawn, null when none is shown.
    QImage page() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    static QString heading(const FileRow& row);
    void drawPage();
    int pageWidth() const;

    QTextBrowser* faults_;
    QScrollArea* pageArea_;
    QLabel* page_;
    std::optional<report::PreparedPage> prepared_;
    bool unprintable_ = false;
    QImage image_;
};

}  // namespace qelvane::panel
