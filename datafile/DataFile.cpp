#include "datafile/DataFile.h"

#include "form/Routines.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <new>

namespace qelvane {
namespace {

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kVersion = "v3.0";

// Finds the line breaks of a text with memchr, keeping the next CR and the next LF found so that
// neither is searched for twice.
class BreakFinder {
  public:
    explicit BreakFinder(std::string_view text) : text_(text) {}

    // Position of the first CR or LF at or after `from`, or the text's size when there is none.
    std::size_t next(std::size_t from) {
        cr_ = static_cast<std::ptrdiff_t>(search(cr_, from, '\r'));
        lf_ = static_cast<std::ptrdiff_t>(search(lf_, from, '\n'));
        return static_cast<std::size_t>(std::min(cr_, lf_));
    }

    // The length of the break at `at`: 2 for CR LF, else 1.
    std::size_t breakLength(std::size_t at) const {
        return text_[at] == '\r' && at + 1 < text_.size() && text_[at + 1] == '\n' ? 2 : 1;
    }

  private:
    std::size_t search(std::ptrdiff_t known, std::size_t from, char c) const {
        if (known >= static_cast<std::ptrdiff_t>(from)) {
            return static_cast<std::size_t>(known);
        }
        const void* found = std::memchr(text_.data() + from, c, text_.size() - from);
        return found == nullptr ? text_.size()
                                : static_cast<std::size_t>(static_cast<const char*>(found) - text_.data());
    }

    std::string_view text_;
    std::ptrdiff_t cr_ = -1;  // -1: not searched yet
    std::ptrdiff_t lf_ = -1;
};

// The LF bytes, the CR bytes and the CR LF pairs of a text: every break is a CR LF, a lone CR or a
// lone LF, so the text holds lf + cr - crLf breaks, all of them CR LF when lf == cr == crLf.
struct BreakCounts {
    std::size_t lf = 0;
    std::size_t cr = 0;
    std::size_t crLf = 0;
};

#if defined(__SSE2__)
std::size_t sumOfBytes(__m128i counts) {
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    return static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
           static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
}
#endif

BreakCounts countBreaks(std::string_view text) {
    BreakCounts c;
    std::size_t i = 0;
#if defined(__SSE2__)
    // 16 bytes at a time, each lane counting up to 255 before the lanes are summed.
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    while (i + 17 <= text.size()) {
        __m128i lfs = _mm_setzero_si128();
        __m128i crs = _mm_setzero_si128();
        __m128i pairs = _mm_setzero_si128();
        for (int k = 0; k < 255 && i + 17 <= text.size(); ++k, i += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i + 1));
            const __m128i isCr = _mm_cmpeq_epi8(x, cr);
            lfs = _mm_sub_epi8(lfs, _mm_cmpeq_epi8(x, lf));
            crs = _mm_sub_epi8(crs, isCr);
            pairs = _mm_sub_epi8(pairs, _mm_and_si128(isCr, _mm_cmpeq_epi8(next, lf)));
        }
        c.lf += sumOfBytes(lfs);
        c.cr += sumOfBytes(crs);
        c.crLf += sumOfBytes(pairs);
    }
#endif
    for (; i < text.size(); ++i) {
        c.lf += text[i] == '\n' ? 1 : 0;
        c.cr += text[i] == '\r' ? 1 : 0;
        c.crLf += text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 1 : 0;
    }
    return c;
}

// The lines of a file's text. A line ends at CR LF, a lone CR or a lone LF (so LF CR is two breaks);
// a break at the very end starts no further line; a zero byte ends the text.
class Lines {
  public:
    explicit Lines(std::string_view bytes) : text_(bytes.substr(0, bytes.find('\0'))), breaks_(text_) {
        // Every break ends a line; so does the end of a text whose last byte is no break.
        all_ = countBreaks(text_);
        count_ = all_.lf + all_.cr - all_.crLf + (!text_.empty() && !isBreak(text_.back()) ? 1 : 0);
    }

    std::size_t count() const { return count_; }
    std::size_t remaining() const { return count_ - used_; }

    // The next line, without its break. Only while lines remain.
    std::string_view next() {
        const std::size_t start = position_;
        const std::size_t end = breaks_.next(start);
        position_ = end < text_.size() ? end + breaks_.breakLength(end) : end;
        ++used_;
        return text_.substr(start, end - start);
    }

    // The next `n` lines (at least one, all remaining) joined by CR LF. Where every break between them
    // is CR LF already, that is one span of the text, copied once.
    Text nextJoined(std::size_t n) {
        // The lines after them are few and short: found from the end of the text, they give the span;
        // when it holds n - 1 breaks, all CR LF, it is the memo as it stands.
        const std::size_t after = remaining() - n;
        if (const std::optional<std::size_t> end = endBeforeLastLines(after)) {
            const std::string_view span = text_.substr(position_, *end - position_);
            // The span's breaks are those of the whole text less those before and after it (no CR LF
            // straddles either end: the span starts after a break and ends where one starts).
            const BreakCounts before = countBreaks(text_.substr(0, position_));
            const BreakCounts behind = countBreaks(text_.substr(*end));
            const BreakCounts c{all_.lf - before.lf - behind.lf, all_.cr - before.cr - behind.cr,
                                all_.crLf - before.crLf - behind.crLf};
            if (c.crLf == n - 1 && c.cr == c.crLf && c.lf == c.crLf) {
                position_ = *end < text_.size() ? *end + breaks_.breakLength(*end) : *end;
                used_ += n;
                return Text(span);
            }
        }
        const std::size_t start = position_;
        std::string joined;
        bool copied = false;
        for (std::size_t k = 0; k < n; ++k) {
            const std::string_view line = next();
            if (copied) {
                joined.append("\r\n").append(line);
            }
            const std::size_t lineEnd = static_cast<std::size_t>(line.data() - text_.data()) + line.size();
            if (k + 1 == n && !copied) {
                return Text(text_.substr(start, lineEnd - start));
            }
            // A break of two bytes is CR LF; a lone CR or LF becomes one.
            if (!copied && position_ - lineEnd != 2) {
                joined.reserve(text_.size() - start);
                joined.assign(text_.substr(start, lineEnd - start));
                copied = true;
            }
        }
        return Text(std::move(joined));
    }

  private:
    static bool isBreak(char c) { return c == '\r' || c == '\n'; }

    // Where the line ends that the last `after` lines of the text follow: the start of its break.
    // Nothing when the text from here does not hold that many lines as the forward reading splits them.
    std::optional<std::size_t> endBeforeLastLines(std::size_t after) const {
        auto crLfEndsAt = [this](std::size_t end) {  // the break ending just before `end` is CR LF
            return end >= position_ + 2 && text_[end - 1] == '\n' && text_[end - 2] == '\r';
        };
        std::size_t end = text_.size();
        // A break at the very end starts no further line.
        if (end > position_ && isBreak(text_[end - 1])) {
            end -= crLfEndsAt(end) ? 2 : 1;
        }
        for (std::size_t k = 0; k < after; ++k) {
            std::size_t b = end;
            while (b > position_ && !isBreak(text_[b - 1])) {
                --b;
            }
            if (b == position_) {
                return std::nullopt;
            }
            end = crLfEndsAt(b) ? b - 2 : b - 1;
        }
        return end;
    }

    std::string_view text_;
    BreakFinder breaks_;
    BreakCounts all_;
    std::size_t count_ = 0;
    std::size_t used_ = 0;
    std::size_t position_ = 0;
};

// The lines a file holds besides the memo: 32 values, the lock flag and the version.
constexpr std::size_t kLinesBesideMemo = 34;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

}  // namespace

std::optional<std::string_view> storedValue(const Form& form, int index) {
    const Control& c = form.control(index);
    switch (c.kind) {
        case Kind::TextField:
        case Kind::Memo:
            return std::string_view(c.text.bytes());
        case Kind::DropDown:
            return c.itemIndex >= 0 ? std::string_view(c.items[static_cast<std::size_t>(c.itemIndex)].bytes())
                                    : std::string_view();
        case Kind::LabelFrame:
        case Kind::CheckList:
        case Kind::Button:
            break;
    }
    return std::nullopt;
}

std::string outputText(const Form& form) {
    std::size_t size = 0;
    for (int index = 1; index < form.count(); ++index) {
        if (const auto value = storedValue(form, index)) {
            size += value->size() + kLineBreak.size();
        }
    }
    std::string out;
    out.reserve(size + 16);
    auto addLine = [&out](std::string_view value) {
        out += value;
        out += kLineBreak;
    };
    for (int index = 1; index < form.count(); ++index) {
        if (const auto value = storedValue(form, index)) {
            addLine(*value);
        }
    }
    addLine(form.formLocked ? "-1" : "0");
    addLine(kVersion);
    return out;
}

Result<> output(const Form& form, FileSystem& files, const std::filesystem::path& path) {
    return files.replace(path, outputText(form));
}

bool loadFromBytes(Form& form, std::string_view bytes, const std::filesystem::path& path) {
    Lines lines(bytes);
    for (int index = 1; index < form.count(); ++index) {
        switch (form.kind(index)) {
            case Kind::TextField:
                if (lines.remaining() == 0) {
                    return false;
                }
                form.setText(index, Text(lines.next()));
                break;
            case Kind::DropDown:
                if (lines.remaining() == 0) {
                    return false;
                }
                form.setItemIndex(index, form.findItem(index, Text(lines.next())));
                if (index == idx::comboBox6) {
                    // The second-level list follows the first-level choice before its own line is looked up.
                    loadCode(form, form.control(index).itemIndex);
                }
                break;
            case Kind::Memo: {
                // The memo takes every line the other values leave, at least one: max(1, L - 34).
                const std::size_t memoLines =
                    lines.count() > kLinesBesideMemo + 1 ? lines.count() - kLinesBesideMemo : 1;
                if (lines.remaining() < memoLines) {
                    form.setText(index, Text());
                    return false;
                }
                form.setText(index, lines.nextJoined(memoLines));
                break;
            }
            case Kind::LabelFrame:
            case Kind::CheckList:
            case Kind::Button:
                break;
        }
    }
    // Only a file that ends in exactly the flag and the version line carries a lock state.
    if (lines.remaining() == 2) {
        const std::optional<bool> locked = parseLockFlag(lines.next());
        if (!locked) {
            return false;
        }
        form.formLocked = *locked;
    }
    form.setCaption(captionForFile(path));
    form.currentFileName = path;
    jieMianChange(form);
    return true;
}

void load(Form& form, Ui& ui, FileSystem& files, const std::filesystem::path& path) {
    bool loaded = false;
    bool changed = false;
    try {
        const Result<std::string> bytes = files.read(path, kLargestDataFile);
        // Any line read goes into a control, so a reading of bytes changes the form.
        changed = bytes && !bytes.value().empty();
        loaded = bytes && loadFromBytes(form, bytes.value(), path);
    } catch (const std::bad_alloc&) {
        // Too large to hold: reported like any other failed reading.
        loaded = false;
    }
    if (!loaded) {
        if (changed) {
            // The form now holds part of this file: saving must not put it into the file read before.
            form.currentFileName.clear();
            form.setCaption(applicationTitle());
        }
        ui.message(gbk("导入失败。"));
    }
}

const Text& draftQuestion() {
    static const Text question = gbk("上次程序未正常退出，是否恢复当时填写的内容？");
    return question;
}

bool isReadableDraft(std::string_view bytes) {
    Form trial;
    return loadFromBytes(trial, bytes, std::filesystem::path());
}

void restoreDraft(Form& form, std::string_view bytes) {
    loadFromBytes(form, bytes, std::filesystem::path());
    form.formLocked = false;
    form.currentFileName.clear();
    form.setCaption(applicationTitle());
    jieMianChange(form);
}

std::optional<bool> parseLockFlag(std::string_view line) {
    const std::size_t first = line.find_first_not_of(' ');
    if (first != std::string_view::npos) {
        const std::string_view number = line.substr(first, line.find_last_not_of(' ') + 1 - first);
        std::size_t i = 0;
        if (i < number.size() && (number[i] == '+' || number[i] == '-')) {
            ++i;
        }
        std::size_t digits = 0;
        bool nonZero = false;
        auto readDigits = [&] {
            while (i < number.size() && isDigit(number[i])) {
                nonZero = nonZero || number[i] != '0';
                ++digits;
                ++i;
            }
        };
        readDigits();
        if (i < number.size() && number[i] == '.') {
            ++i;
            readDigits();
        }
        bool valid = digits > 0;
        if (valid && i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
            ++i;
            if (i < number.size() && (number[i] == '+' || number[i] == '-')) {
                ++i;
            }
            const std::size_t exponentStart = i;
            while (i < number.size() && isDigit(number[i])) {
                ++i;
            }
            valid = i > exponentStart;
        }
        if (valid && i == number.size()) {
            return nonZero;
        }
    }
    if (equalsIgnoringAsciiCase(line, "true")) {
        return true;
    }
    if (equalsIgnoringAsciiCase(line, "false")) {
        return false;
    }
    return std::nullopt;
}

}  // namespace qelvane
