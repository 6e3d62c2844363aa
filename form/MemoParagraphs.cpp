#include "form/MemoParagraphs.h"

#include "form/Routines.h"

#include <stdexcept>
#include <string_view>

namespace qelvane {

namespace {

constexpr std::string_view kBreak = "\r\n";

// The count of a run of whole paragraphs of the text: a run that is followed by a break counts as one
// a break follows.
int countOfRun(std::string_view run, bool followedByBreak) {
    return followedByBreak ? countBeforeLineBreak(run) : GetChineseCount(run);
}

// A cut that ends inside a break would leave half of it.
void shorten(std::size_t& length, std::size_t cut) {
    if (cut > length) {
        throw std::logic_error("memo cut inside a line break");
    }
    length -= cut;
}

}  // namespace

void MemoParagraphs::assign(const std::string& text) {
    lengths_.clear();
    std::size_t start = 0;
    for (std::size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', lf + 1)) {
        if (lf > start && text[lf - 1] == '\r') {
            lengths_.push_back(lf - 1 - start);
            start = lf + 1;
        }
    }
    lengths_.push_back(text.size() - start);
    count_ = GetChineseCount(text);
}

std::size_t MemoParagraphs::offsetOf(std::size_t paragraph) const {
    std::size_t offset = 0;
    for (std::size_t i = 0; i < paragraph; ++i) {
        offset += lengths_[i] + kBreak.size();
    }
    return offset;
}

void MemoParagraphs::replace(std::string& text, std::size_t first, std::size_t removed,
                             const std::vector<Text>& paragraphs) {
    if (removed == 0 || paragraphs.empty() || first + removed > lengths_.size()) {
        throw std::out_of_range("memo paragraphs " + std::to_string(first) + " + " + std::to_string(removed) +
                                " of " + std::to_string(lengths_.size()));
    }
    const std::size_t offset = offsetOf(first);
    std::size_t oldLength = (removed - 1) * kBreak.size();
    for (std::size_t i = first; i < first + removed; ++i) {
        oldLength += lengths_[i];
    }
    std::string inserted;
    std::size_t newLength = (paragraphs.size() - 1) * kBreak.size();
    for (const Text& p : paragraphs) {
        newLength += p.size();
    }
    inserted.reserve(newLength);
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        if (i > 0) {
            inserted += kBreak;
        }
        inserted += paragraphs[i].bytes();
    }
    const bool followed = first + removed < lengths_.size();
    count_ += countOfRun(inserted, followed) -
              countOfRun(std::string_view(text).substr(offset, oldLength), followed);
    text.replace(offset, oldLength, inserted);

    std::vector<std::size_t> lengths;
    lengths.reserve(paragraphs.size());
    for (const Text& p : paragraphs) {
        lengths.push_back(p.size());
    }
    const auto at = lengths_.begin() + static_cast<std::ptrdiff_t>(first);
    lengths_.insert(lengths_.erase(at, at + static_cast<std::ptrdiff_t>(removed)), lengths.begin(),
                    lengths.end());
}

void MemoParagraphs::cutEnds(std::string& text, std::size_t head, std::size_t tail) {
    if (head + tail > text.size()) {
        throw std::out_of_range("memo cut past its text");
    }
    // Whole paragraphs (with the break after them) go first; the rest of the cut shortens the first one.
    std::size_t paragraph = 0;
    for (std::size_t rest = head; rest > 0;) {
        if (paragraph + 1 < lengths_.size() && rest >= lengths_[paragraph] + kBreak.size()) {
            rest -= lengths_[paragraph++] + kBreak.size();
        } else {
            shorten(lengths_[paragraph], rest);
            rest = 0;
        }
    }
    lengths_.erase(lengths_.begin(), lengths_.begin() + static_cast<std::ptrdiff_t>(paragraph));
    // The same from the end: whole paragraphs with the break before them, then the last one shortened.
    for (std::size_t rest = tail; rest > 0;) {
        if (lengths_.size() > 1 && rest >= lengths_.back() + kBreak.size()) {
            rest -= lengths_.back() + kBreak.size();
            lengths_.pop_back();
        } else {
            shorten(lengths_.back(), rest);
            rest = 0;
        }
    }
    text.erase(text.size() - tail);
    text.erase(0, head);
    count_ = GetChineseCount(text);
}

}  // namespace qelvane
