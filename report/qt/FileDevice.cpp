#include "report/qt/FileDevice.h"

#include <string_view>

namespace qelvane::report {

FileDevice::FileDevice(std::unique_ptr<FileWriter> writer) : writer_(std::move(writer)) {
    QIODevice::open(QIODevice::WriteOnly);
}

Result<> FileDevice::commit() {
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
    if (failed_) {
        return -1;
    }
    const Result<> written = writer_->write(std::string_view(data, static_cast<std::size_t>(size)));
    if (!written) {
        failed_ = written.error();
        return -1;
    }
    return size;
}

}  // namespace qelvane::report
