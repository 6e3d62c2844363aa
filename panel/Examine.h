#pragma once
// One expert data file examined without a person: read by the import command's reader and checked by
// the window's content check. Where the window would ask (a full-width digit) or stop (the first
// failed check), the examination records a fault of the field and goes on, so that a file's faults
// come out in the order the window's walk meets them and the first is what the window shows first.

#include "files/FileSystem.h"
#include "form/Form.h"
#include "text/Text.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qelvane::panel {

struct Fault {
    int index = 0;  // entry-panel index of the field
    Text message;   // the window's message, code page 936
    friend bool operator==(const Fault&, const Fault&) = default;
};

// Every fault of the form's content, at most one per field. Changes the form as the window's check
// does (trimming), but never by a digit replacement.
std::vector<Fault> contentFaults(Form& form);

struct Examination {
    std::filesystem::path path;
    std::uintmax_t size = 0;
    std::int64_t modifiedNs = 0;  // modification time, nanoseconds since 1970
    std::optional<Text> error;    // why the file could not be read as a data file
    bool changing = false;        // the file changed during every reading: nothing of it was kept
    std::string bytes;            // the file's content, when it was read
    bool locked = false;          // the file's lock flag
    std::vector<Text> values;     // the stored values as read, storedFields() order; empty on error
    std::vector<Fault> faults;

    bool readable() const { return !error.has_value(); }
    bool passed() const { return readable() && faults.empty(); }
};

// The bytes of file content that a batch over many files holds at once, from reading a file until its
// result is out (see ByteBudget): files far larger than any form then go one or a few at a time, while
// forms of usual size fill every thread.
constexpr std::uint64_t kBatchBytesInFlight = std::uint64_t{64} << 20;

// Examines bytes as if read from `path`.
Examination examineBytes(const std::filesystem::path& path, std::string bytes);
// Reads the file through the file layer (which refuses anything but a regular file and files larger
// than the window would read) and examines it; every failure is recorded in `error`. Size and time are
// those of the bytes read, taken through the open file: a file replaced or written meanwhile never
// gets the new time with the old bytes. `beforeReading` is told the size of the opened file before
// its bytes are read; it is not called for a file that cannot be opened.
Examination examineFile(const std::filesystem::path& path, FileSystem& files,
                        const FileSystem::BeforeReading& beforeReading = {});

// The exit status of a batch: 2 when some file could not be read, else 1 when some file has faults.
int batchStatus(bool anyUnreadable, bool anyFaults);

}  // namespace qelvane::panel
