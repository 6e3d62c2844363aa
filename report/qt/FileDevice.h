#pragma once
// A write-only QIODevice over a FileWriter of the file layer, so that Qt's writers (PDF) stream into a
// file that is still committed atomically.

#include "files/FileSystem.h"

#include <QByteArrayView>
#include <QIODevice>

#include <memory>
#include <optional>

namespace qelvane::report {

class FileDevice : public QIODevice {
  public:
    explicit FileDevice(std::unique_ptr<FileWriter> writer);

    // Puts what was written in place, or gives the first failure of the writing or the commit.
    Result<> commit();

    bool isSequential() const override { return true; }

  protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

    // Gives bytes to the file; false once the writing has failed.
    bool pass(QByteArrayView bytes);
    // Called by commit() first: a device that holds bytes back lets them go here.
    virtual void finish() {}

  private:
    std::unique_ptr<FileWriter> writer_;
    std::optional<Error> failed_;
};

}  // namespace qelvane::report
