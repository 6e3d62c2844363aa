/*
 * Passes what Qt writes on to a FileWriter and remembers the first failure, which then blocks
 * later writes and the commit.
 */
#include "report/qt/FileDevice.h"

#include <string_view>

namespace qelvane::report {

FileDevice::FileDevice(std::unique_ptr<FileWriter> writer) : writer_(std::move(writer)) {
    QIODevice::open(QIODevice::WriteOnly);
}

Result<> FileDevice::commit() {
    // finish() may still write, so it runs before close() and before failed_ is looked at.
    finish();
    close();
    if (failed_) {
        return *failed_;
    }
    return writer_->commit();
}

qint64 FileDevice::readData(char*, qint64) {
    return -1;
}

qint64 FileDevice::writeData(const char* data, qint64 size) {
    // All of it or -1; a partial count is never reported.
    return pass(QByteArrayView(data, size)) ? size : -1;
}

bool FileDevice::pass(QByteArrayView bytes) {
    if (failed_) {
        return false;
    }
    if (bytes.isEmpty()) {
        return true;
    }
    const Result<> written =
        writer_->write(std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size())));
    if (!written) {
        failed_ = written.error();
    }
    return written.ok();
}

}  // namespace qelvane::report
