#pragma once
// The memo's text as the paragraphs the memo shows, with the count of the whole text kept up to date,
// so that an edit of a few paragraphs reads and counts only those.
//
// The paragraphs are the pieces of the text between CR LF breaks; a paragraph may hold CR LF of its
// own (a forced break inside a paragraph of the widget). The count is additive over any CR LF:
// GetChineseCount(a + CR LF + b) == countBeforeLineBreak(a) + GetChineseCount(b), because both passes
// step over CR and LF one byte at a time and neither pairs them with their neighbours into anything
// that counts.

#include "text/Text.h"

#include <cstddef>
#include <string>
#include <vector>

namespace qelvane {

class MemoParagraphs {
  public:
    // Splits the text at every CR LF and counts it.
    void assign(const std::string& text);

    // Replaces `removed` paragraphs from `first` on by `paragraphs` (at least one each), editing `text`
    // in place; only the bytes of those paragraphs are counted.
    void replace(std::string& text, std::size_t first, std::size_t removed,
                 const std::vector<Text>& paragraphs);

    // Removes `head` bytes from the start and `tail` bytes from the end of `text`; both must be bytes
    // of 0x20 or below, so that a cut never splits a character.
    void cutEnds(std::string& text, std::size_t head, std::size_t tail);

    std::size_t size() const { return lengths_.size(); }
    int count() const { return count_; }

  private:
    std::size_t offsetOf(std::size_t paragraph) const;

    std::vector<std::size_t> lengths_{0};  // bytes of each paragraph, without the breaks between them
    int count_ = 0;
};

}  // namespace qelvane
