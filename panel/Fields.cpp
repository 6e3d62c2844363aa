#include "panel/Fields.h"

#include "form/Catalogue.h"

#include <string>
#include <vector>

namespace qelvane::panel {
namespace {

bool isStored(Kind kind) {
    return kind == Kind::TextField || kind == Kind::DropDown || kind == Kind::Memo;
}

// The captions of a label frame's labels, one after the other, without the spaces that spread a short
// caption ("姓 名") over its frame in the window.
std::string captionOf(const ControlSpec& frame) {
    std::string caption;
    for (const LabelSpec& label : frame.labels) {
        caption += label.caption;
    }
    std::erase(caption, ' ');
    return caption;
}

// The education grid: four rows of period, school and subject under the column heads panel14 to 16,
// beside the row head panel13.
constexpr int kGridFirst = idx::edit9;
constexpr int kGridLast = idx::edit21 + 2;
constexpr int kGridColumns = 3;
constexpr int kColumnHeadFirst = idx::panel13 + 1;

std::string labelOf(std::span<const ControlSpec> catalogue, int index) {
    if (index >= kGridFirst && index <= kGridLast) {
        const int row = (index - kGridFirst) / kGridColumns + 1;
        const int column = (index - kGridFirst) % kGridColumns;
        return std::string(catalogue[idx::panel13].labels.front().caption) + std::to_string(row) + " " +
               captionOf(
                   catalogue[static_cast<std::size_t>(kColumnHeadFirst) + static_cast<std::size_t>(column)]);
    }
    for (int i = index - 1; i >= 0; --i) {
        if (catalogue[static_cast<std::size_t>(i)].kind == Kind::LabelFrame) {
            return captionOf(catalogue[static_cast<std::size_t>(i)]);
        }
    }
    return std::string(catalogue[static_cast<std::size_t>(index)].name);
}

std::vector<StoredField> buildFields() {
    const std::span<const ControlSpec> catalogue = entryCatalogue();
    std::vector<StoredField> fields;
    for (int index = 1; index < static_cast<int>(catalogue.size()); ++index) {
        const ControlSpec& spec = catalogue[static_cast<std::size_t>(index)];
        if (isStored(spec.kind)) {
            fields.push_back({index, spec.name, gbk(labelOf(catalogue, index))});
        }
    }
    return fields;
}

}  // namespace

std::span<const StoredField> storedFields() {
    static const std::vector<StoredField> fields = buildFields();
    return fields;
}

int storedPosition(int index) {
    const std::span<const StoredField> fields = storedFields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].index == index) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const StoredField* storedFieldNamed(std::string_view name) {
    for (const StoredField& field : storedFields()) {
        if (field.name == name) {
            return &field;
        }
    }
    return nullptr;
}

}  // namespace qelvane::panel
