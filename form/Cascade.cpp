#include "form/Routines.h"

#include <vector>

namespace qelvane {

namespace {

// The second-level catalogue as rows of items, converted once. A byte-wise split is exact here: the
// catalogue holds no spaces, quotes or empty items, and every second byte of its characters is 0xA1
// or more, so no separator byte hides inside a character.
std::vector<std::vector<Text>> splitCatalogue() {
    const Text whole = gbk(secondLevelCatalogueUtf8());
    std::vector<std::vector<Text>> rows(1);
    Text item;
    for (char c : whole.bytes()) {
        if (c == '\\' || c == ',') {
            rows.back().push_back(item);
            item = Text();
            if (c == '\\') {
                rows.emplace_back();
            }
        } else {
            item.bytes() += c;
        }
    }
    rows.back().push_back(item);
    return rows;
}

const std::vector<std::vector<Text>>& catalogueRows() {
    static const std::vector<std::vector<Text>> rows = splitCatalogue();
    return rows;
}

}  // namespace

void loadCode(Form& form, int row) {
    if (row < 0) {
        return;
    }
    form.clearItems(idx::comboBox7);
    const auto& rows = catalogueRows();
    if (static_cast<std::size_t>(row) >= rows.size()) {
        return;
    }
    for (const Text& item : rows[static_cast<std::size_t>(row)]) {
        form.appendItem(idx::comboBox7, item);
    }
}

void comboBox6Change(Form& form) {
    loadCode(form, form.control(idx::comboBox6).itemIndex);
}

void Button2Click(Form& form) {
    static const Text chooseCaption = gbk("选择");
    static const Text confirmCaption = gbk("确定");
    static const Text separator = gbk("、");
    if (!form.control(idx::CheckListBox1).visible) {
        form.setVisible(idx::CheckListBox1, true);
        form.setText(idx::Button2, confirmCaption);
        return;
    }
    form.setVisible(idx::CheckListBox1, false);
    form.setText(idx::Button2, chooseCaption);

    const Control& list = form.control(idx::CheckListBox1);
    Text joined;
    for (std::size_t i = 0; i < list.items.size(); ++i) {
        if (list.checked[i]) {
            joined += list.items[i] + Text(" ");
        }
    }
    const Text trimmed = trim(joined);
    Text result;
    for (char c : trimmed.bytes()) {
        if (c == ' ') {
            result += separator;
        } else {
            result.bytes() += c;
        }
    }
    form.setText(idx::edit7, result);
}

}  // namespace qelvane
