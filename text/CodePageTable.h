#pragma once
// Both directions of code page 936, generated at build time from ICU's windows-936-2000 converter.
// Only mappings that round-trip are kept, so decoding and encoding are exact inverses. Beside them,
// ICU's full case folding of the UTF-16 units it changes.

#include <cstddef>
#include <cstdint>

namespace qelvane::codepage {

// UTF-16 unit of each one-byte character; 0 where the byte is no character on its own (the lead bytes).
extern const char16_t singleByte[256];
// UTF-16 unit of each two-byte character at (lead - 0x81) * 256 + trail; 0 where the pair does not decode.
extern const char16_t pair[126 * 256];
// Bytes of each UTF-16 unit: lead << 8 | trail, or the one byte; 0 where the unit has no form (U+0000
// itself is the byte 0).
extern const std::uint16_t encode[65536];

// A unit and what full case folding makes of it: one to three units, unused ones 0.
struct Fold {
    char16_t unit;
    char16_t folded[3];
};
// Every unit that folding changes, in ascending order of unit.
extern const std::size_t foldCount;
extern const Fold folds[];

}  // namespace qelvane::codepage
