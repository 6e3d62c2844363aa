#pragma once
// The bytes of a PDF writer on their way to a file of the file layer: the text maps are read as they go
// by, and at the commit the update that mends them follows.

#include "report/qt/FileDevice.h"
#include "report/qt/Fonts.h"
#include "report/qt/PdfText.h"

#include <memory>

namespace qelvane::report {

class PdfDevice : public FileDevice {
  public:
    // `fonts` draws the pages; it names, at the commit, the characters drawn with each face.
    PdfDevice(std::unique_ptr<FileWriter> writer, const FontBook& fonts);

  protected:
    qint64 writeData(const char* data, qint64 size) override;
    void finish() override;

  private:
    const FontBook& fonts_;
    PdfTextFix text_;
};

}  // namespace qelvane::report
