#include "datafile/DataFile.h"

#include "form/Routines.h"

#include <algorithm>
#include <new>

namespace qelvane {
namespace {

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kVersion = "v3.0";

bool isBreak(char c) {
    return c == '\r' || c == '\n';
}

// The lines of a file's text. A line ends at CR LF, a lone CR or a lone LF (so LF CR is two breaks);
// a break at the very end starts no further line; a zero byte ends the text.
class Lines {
  public:
    explicit Lines(std::string_view bytes) : text_(bytes.substr(0, bytes.find('\0'))) {
        std::size_t lineStart = 0;
        for (std::size_t i = 0; i < text_.size(); ++i) {
            if (!isBreak(text_[i])) {
                continue;
            }
            if (text_[i] == '\r' && i + 1 < text_.size() && text_[i + 1] == '\n') {
                ++i;
            }
            ++count_;
            lineStart = i + 1;
        }
        if (lineStart < text_.size()) {
            ++count_;
        }
    }

    std::size_t count() const { return count_; }
    std::size_t remaining() const { return count_ - used_; }

    // The next line, without its break. Only while lines remain.
    std::string_view next() {
        const auto rest = text_.substr(position_);
        const auto end = std::find_if(rest.begin(), rest.end(), isBreak);
        const std::size_t length = static_cast<std::size_t>(end - rest.begin());
        position_ += length;
        if (position_ < text_.size()) {
            position_ +=
                text_[position_] == '\r' && position_ + 1 < text_.size() && text_[position_ + 1] == '\n' ? 2
                                                                                                         : 1;
        }
        ++used_;
        return rest.substr(0, length);
    }

  private:
    std::string_view text_;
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
                form.setText(index, Text());
                // The memo takes every line the other values leave, at least one: max(1, L - 34).
                const std::size_t memoLines =
                    lines.count() > kLinesBesideMemo + 1 ? lines.count() - kLinesBesideMemo : 1;
                if (lines.remaining() < memoLines) {
                    return false;
                }
                Text memo;
                for (std::size_t k = 0; k < memoLines; ++k) {
                    if (k > 0) {
                        memo.bytes() += kLineBreak;
                    }
                    memo.bytes() += lines.next();
                }
                form.setText(index, memo);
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
    try {
        const Result<std::string> bytes = files.read(path, kLargestDataFile);
        loaded = bytes && loadFromBytes(form, bytes.value(), path);
    } catch (const std::bad_alloc&) {
        // Too large to hold: reported like any other failed reading.
        loaded = false;
    }
    if (!loaded) {
        ui.message(gbk("导入失败。"));
    }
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
