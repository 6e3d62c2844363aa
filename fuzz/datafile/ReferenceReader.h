#pragma once
// A second reading of the expert data file, written from the file rules alone and kept apart from the
// program's reader, so that the fuzzer can say what every control must hold after a load.

#include "form/Form.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace qelvane::fuzz {

// The lines of a file: a zero byte ends the text; a line ends at CR LF, a lone CR or a lone LF; a
// break at the very end starts no further line.
std::vector<std::string_view> referenceLines(std::string_view bytes);

// The lock flag as the rules read it; nothing when the text is no flag.
struct Flag {
    std::optional<bool> value;
    bool certain = true;  // false where the rules leave the reading open (".5", "1e999")
};
Flag referenceFlag(std::string_view line);

// What a load must leave in a form.
struct Expected {
    Form form;
    bool succeeds = false;
    bool windowCertain = true;  // false when the flag's reading is open: lock state and caption unchecked
    int memoOpen = -1;          // the memo's index when a load fails at it: cleared or as it was
};

// Reads the bytes into a copy of `before` by the rules.
Expected referenceLoad(const Form& before, std::string_view bytes, const std::filesystem::path& path);

}  // namespace qelvane::fuzz
