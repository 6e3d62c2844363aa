/*
 * Feeds written bytes to the text map reader while passing them on to the file, and appends the
 * reader's update at the finish.
 */
#include "report/qt/PdfDevice.h"

namespace qelvane::report {

PdfDevice::PdfDevice(std::unique_ptr<FileWriter> writer, const FontBook& fonts)
    : FileDevice(std::move(writer)), fonts_(fonts) {}

qint64 PdfDevice::writeData(const char* data, qint64 size) {
    const QByteArrayView bytes(data, size);
    text_.feed(bytes);
    return pass(bytes) ? size : -1;
}

void PdfDevice::finish() {
    pass(text_.update(fonts_.drawnText()));
}

}  // namespace qelvane::report
