/*
 * Packs a prepared report into a string of bytes and unpacks it again. Fields carry no tags, so
 * writing and reading must keep the same fields in the same order and width. Writer appends to one
 * growing string; Reader moves a position through a borrowed view and throws Failure at the first
 * value that does not fit. readPreparedReport catches that and turns it into an Error with a
 * message for the person, so the steps between need no error handling of their own.
 */
#include "report/PreparedFile.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace qelvane::report {

namespace {

constexpr std::string_view kMagic = "QVREPORT";

// Bounds that no sound report comes near; larger values mark a damaged file.
constexpr int kMaxPaperTenthsMm = 100000;
constexpr int kMaxCoordinate = 1000000;
constexpr int kMaxPoints = 1000;
constexpr int kMaxGap = 1000;
constexpr double kMaxFrameWidth = 100.0;
// The fewest bytes an object or a page takes, so that no count promises more than the file holds.
// An object: name length, bounds, alignment and sides, frame width and colour, family length, points,
// bold and italic, font colour, flags, gaps and spacing, visible, line count.
constexpr std::size_t kMinObjectBytes = 4 + 16 + 8 + 12 + 4 + 4 + 2 + 4 + 4 + 12 + 1 + 4;
// Paper width, paper height and object count, four bytes each.
constexpr std::size_t kMinPageBytes = 12;

// The bytes of a double as a 64-bit word and back (what std::bit_cast does, which not every
// standard library this is built with offers yet).
std::uint64_t bitsOf(double v) {
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof v);
    std::memcpy(&bits, &v, sizeof v);
    return bits;
}

double doubleFrom(std::uint64_t bits) {
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

class Writer {
  public:
    void u8(std::uint8_t v) { out.push_back(static_cast<char>(v)); }
    void u16(std::uint16_t v) { put(v, 2); }
    void u32(std::uint32_t v) { put(v, 4); }
    void i32(int v) { put(static_cast<std::uint32_t>(v), 4); }
    void f64(double v) { put(bitsOf(v), 8); }
    void text(const Text& t) {
        u32(static_cast<std::uint32_t>(t.size()));
        out += t.bytes();
    }
    std::string out;

  private:
    // Low byte first, by shifting, so the machine's own byte order plays no part: 0x0102 in two
    // bytes becomes 02, 01.
    void put(std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
    }
};

enum class ReadError {
    NotAReport,    // no magic at the start
    NewerVersion,  // written by a later version of the program
    Truncated,     // the data ends early
    Corrupt,       // a value out of range or bytes after the end
    TooManyPages,  // more than kMaxPreparedPages
};

Error readError(ReadError error) {
    switch (error) {
        case ReadError::NotAReport:
            return Error(gbk("这不是报表文件。"));
        case ReadError::NewerVersion:
            return Error(gbk("这个报表文件由较新版本的程序保存，本程序无法打开。"));
        case ReadError::Truncated:
            return Error(gbk("报表文件不完整，可能没有保存完。"));
        case ReadError::TooManyPages:
            return Error(gbk("报表文件的页数太多（超过 " + std::to_string(kMaxPreparedPages) +
                             " 页），本程序无法打开。"));
        case ReadError::Corrupt:
            break;
    }
    return Error(gbk("报表文件已损坏。"));
}

// The one type the reading throws itself; the catch names it alone, so other exceptions such as
// std::bad_alloc pass through to the caller.
struct Failure {
    ReadError error;
};

// Holds a view, so the bytes must outlive the reader. pos_ moves only after need() has passed, so
// it never goes beyond the end and remaining() cannot wrap round.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : in_(bytes) {}

    std::size_t remaining() const { return in_.size() - pos_; }
    std::uint8_t u8() { return static_cast<std::uint8_t>(get(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(get(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(get(4)); }
    int i32(int low, int high) {
        const auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(get(4)));
        check(v >= low && v <= high);
        return v;
    }
    bool flag() {
        const std::uint8_t v = u8();
        check(v <= 1);
        return v == 1;
    }
    double f64(double low, double high) {
        const double v = doubleFrom(get(8));
        check(std::isfinite(v) && v >= low && v <= high);
        return v;
    }
    Text text() {
        const std::uint32_t length = u32();
        need(length);
        Text t(in_.substr(pos_, length));
        pos_ += length;
        return t;
    }
    // A count of items of at least `itemBytes` each that the rest of the file can hold.
    std::size_t count(std::size_t itemBytes) {
        const std::uint32_t n = u32();
        // Dividing avoids the overflow that n * itemBytes could have where std::size_t is 32 bits
        // wide. With 100 bytes left and 12 per item, 8 passes and 9 is Truncated.
        if (n > remaining() / itemBytes) {
            throw Failure{ReadError::Truncated};
        }
        return n;
    }
    void check(bool sound) {
        if (!sound) {
            throw Failure{ReadError::Corrupt};
        }
    }

  private:
    void need(std::size_t n) const {
        if (remaining() < n) {
            throw Failure{ReadError::Truncated};
        }
    }
    std::uint64_t get(int bytes) {
        need(static_cast<std::size_t>(bytes));
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            // Through unsigned char first: where char is signed, a byte such as 0xFF would
            // otherwise widen to all ones and spoil the higher bytes.
            v |= static_cast<std::uint64_t>(
                     static_cast<unsigned char>(in_[pos_ + static_cast<std::size_t>(i)]))
                 << (8 * i);
        }
        pos_ += static_cast<std::size_t>(bytes);
        return v;
    }

    std::string_view in_;
    std::size_t pos_ = 0;
};

void writeObject(Writer& w, const TextObject& o) {
    w.text(o.name);
    w.i32(o.bounds.left);
    w.i32(o.bounds.top);
    w.i32(o.bounds.width);
    w.i32(o.bounds.height);
    w.i32(o.alignment);
    w.i32(o.frameSides);
    w.f64(o.frameWidth);
    w.u32(o.frameColour);
    w.text(o.font.family);
    w.i32(o.font.points);
    w.u8(o.font.bold ? 1 : 0);
    w.u8(o.font.italic ? 1 : 0);
    w.u32(o.font.colour);
    w.u32(o.flags);
    w.i32(o.gapX);
    w.i32(o.gapY);
    w.i32(o.lineSpacing);
    w.u8(o.visible ? 1 : 0);
    w.u32(static_cast<std::uint32_t>(o.lines.size()));
    for (const Text& line : o.lines) {
        w.text(line);
    }
}

TextObject readObject(Reader& r) {
    TextObject o;
    o.name = r.text();
    o.bounds.left = r.i32(-kMaxCoordinate, kMaxCoordinate);
    o.bounds.top = r.i32(-kMaxCoordinate, kMaxCoordinate);
    o.bounds.width = r.i32(0, kMaxCoordinate);
    o.bounds.height = r.i32(0, kMaxCoordinate);
    // The range is 0 to 31: 3 for the horizontal bits, 24 for the vertical ones, and the bit 4
    // between them, which neither mask covers but which is let through.
    o.alignment = r.i32(0, align::horizontalMask | 4 | align::verticalMask);
    // Both vertical bits together name no placement: 10 (centre and middle) passes, 26 is refused.
    r.check((o.alignment & align::verticalMask) != align::verticalMask);
    o.frameSides = r.i32(0, frame::all);
    o.frameWidth = r.f64(0.0, kMaxFrameWidth);
    o.frameColour = r.u32();
    o.font.family = r.text();
    o.font.points = r.i32(1, kMaxPoints);
    o.font.bold = r.flag();
    o.font.italic = r.flag();
    o.font.colour = r.u32();
    o.flags = r.u32();
    // The two flags are the lowest bits, so at most 3 means that no other bit is set.
    r.check(o.flags <= (textFlag::stretch | textFlag::wordWrap));
    o.gapX = r.i32(0, kMaxGap);
    o.gapY = r.i32(0, kMaxGap);
    o.lineSpacing = r.i32(0, kMaxGap);
    o.visible = r.flag();
    // An empty line still takes its four length bytes, which bounds the count before reserve()
    // asks for memory.
    const std::size_t lines = r.count(4);
    o.lines.reserve(lines);
    for (std::size_t i = 0; i < lines; ++i) {
        o.lines.push_back(r.text());
    }
    return o;
}

}  // namespace

// An empty title and one page without objects give 30 bytes: magic 8, version 2, title length 4,
// page count 4 and 12 for the page.
std::string writePreparedReport(const PreparedReport& report) {
    Writer w;
    w.out += kMagic;
    w.u16(static_cast<std::uint16_t>(kPreparedFileVersion));
    w.text(report.title);
    w.u32(static_cast<std::uint32_t>(report.pages.size()));
    for (const PreparedPage& page : report.pages) {
        w.i32(page.paperWidthTenthsMm);
        w.i32(page.paperHeightTenthsMm);
        w.u32(static_cast<std::uint32_t>(page.objects.size()));
        for (const TextObject& object : page.objects) {
            writeObject(w, object);
        }
    }
    // w.out is a member, not a local variable, so a plain return would copy the whole string.
    return std::move(w.out);
}

Result<PreparedReport> readPreparedReport(std::string_view bytes) {
    if (!bytes.starts_with(kMagic)) {
        return readError(ReadError::NotAReport);
    }
    Reader r(bytes.substr(kMagic.size()));
    try {
        // The version is judged before anything behind it is read, since a later one may lay the
        // rest out differently.
        const int version = r.u16();
        if (version > kPreparedFileVersion) {
            return readError(ReadError::NewerVersion);
        }
        r.check(version >= 1);
        PreparedReport report;
        report.title = r.text();
        const std::size_t pages = r.count(kMinPageBytes);
        r.check(pages >= 1);
        // The room left has been tested first: 5001 pages are TooManyPages only if at least 60012
        // bytes follow the count, else Truncated.
        if (pages > kMaxPreparedPages) {
            return readError(ReadError::TooManyPages);
        }
        for (std::size_t p = 0; p < pages; ++p) {
            PreparedPage page;
            page.paperWidthTenthsMm = r.i32(1, kMaxPaperTenthsMm);
            page.paperHeightTenthsMm = r.i32(1, kMaxPaperTenthsMm);
            const std::size_t objects = r.count(kMinObjectBytes);
            page.objects.reserve(objects);
            for (std::size_t i = 0; i < objects; ++i) {
                page.objects.push_back(readObject(r));
            }
            report.pages.push_back(std::move(page));
        }
        // Bytes left over mean that the counts and the data disagree, so the file is refused as
        // Corrupt.
        r.check(r.remaining() == 0);
        return report;
    } catch (const Failure& failure) {
        return readError(failure.error);
    }
}

}  // namespace qelvane::report
