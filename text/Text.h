#pragma once
// Text as the program holds it: a byte string in code page 936 (GBK). Lengths and positions count bytes.
// Conversion to and from UTF-16 is strict both ways and lives here alone.

#include <cstddef>
// <compare> only after another standard header: Qt's moc, which reads this header too, fails on it first.
#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace qelvane {

class Text {
  public:
    Text() = default;
    explicit Text(std::string bytes) : bytes_(std::move(bytes)) {}
    explicit Text(std::string_view bytes) : bytes_(bytes) {}
    explicit Text(const char* bytes) : bytes_(bytes) {}

    const std::string& bytes() const noexcept { return bytes_; }
    std::string& bytes() noexcept { return bytes_; }
    std::size_t size() const noexcept { return bytes_.size(); }
    bool empty() const noexcept { return bytes_.empty(); }
    // Byte at a 0-based position, as an unsigned value.
    unsigned char byte(std::size_t i) const { return static_cast<unsigned char>(bytes_[i]); }

    Text& operator+=(const Text& other) {
        bytes_ += other.bytes_;
        return *this;
    }
    friend Text operator+(Text a, const Text& b) { return a += b; }
    friend bool operator==(const Text&, const Text&) = default;
    friend std::strong_ordering operator<=>(const Text&, const Text&) = default;

  private:
    std::string bytes_;
};

// True for the bytes 0x81 to 0xFE, which begin a two-byte character.
constexpr bool isLeadByte(unsigned char b) noexcept {
    return b >= 0x81 && b <= 0xFE;
}

// Removes every byte of value 0x20 or below from both ends; inner bytes (and A1 A1) stay.
Text trim(const Text& text);

// Equality with letter case ignored (ASCII and full-width letters alike): the texts are equal once
// both are case-folded in full.
bool equalsIgnoringCase(const Text& a, const Text& b);
// Full case folding of each UTF-16 unit (a unit may fold to up to three); surrogates stay as they are.
std::u16string foldCase(std::u16string_view text);

// Decodes to UTF-16. A byte that does not decode (a lead byte without a valid second byte, or a
// lead byte at the end) becomes the lone surrogate U+DC00 + byte, which fromUtf16 turns back into it.
std::u16string toUtf16(const Text& text);
// The same into a buffer of at least bytes.size() units (no byte decodes to more than one unit);
// returns the number of units written.
std::size_t decodeInto(std::string_view bytes, char16_t* out);

// Encodes UTF-16; nothing when a character has no form in the code page. When `offending` is given,
// it receives the first such character (a whole code point, also for surrogate pairs).
std::optional<Text> fromUtf16(std::u16string_view text, char32_t* offending = nullptr);

// UTF-8 for diagnostics and native file names; undecodable bytes become U+FFFD.
std::string toUtf8(const Text& text);
// UTF-8 of text decoded by toUtf16 (which holds no surrogate pairs); a surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text);

// Well-formed UTF-8 as UTF-16: nothing for an overlong form, an encoded surrogate, a value above
// U+10FFFF, a stray or missing continuation byte.
std::optional<std::u16string> decodeUtf8(std::string_view utf8);
// A UTF-8 string as code page 936 text: nothing when a character has no form in the code page.
std::optional<Text> fromUtf8(std::string_view utf8);

// A UTF-8 string for display, such as a file name: each character without a form in the code page, and
// each sequence that is no UTF-8, becomes "?".
Text fromUtf8Lossy(std::string_view utf8);

// A constant of the program, written in the source as UTF-8. Every such constant can be held in the
// code page; one that cannot is a programming error and throws std::logic_error.
Text gbk(std::string_view utf8);

// What a text field says when it refuses a character: the character has no form in the code page, or
// it is U+0000, which a data file cannot hold. In UTF-8, since it shows that very character.
std::string refusalNoticeUtf8(char32_t character);

// The decimal digits of a non-negative number, as text.
Text decimal(long long value);

}  // namespace qelvane
