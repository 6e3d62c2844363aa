#include "check/Completeness.h"

#include "check/Highlight.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace qelvane {
namespace {

constexpr unsigned char kFullWidthDigitLead = 0xA3;
constexpr unsigned char kFullWidthZeroTrail = 0xB0;
constexpr std::string_view kHalfWidthDigits = "0123456789";

struct CompletenessTexts {
    Text notFilled = gbk("发现未填写项目！");
    // The digit question: before the full-width pair, between it and the digit, after the digit.
    Text questionStart = gbk("发现全角字符\"");
    Text questionMiddle = gbk("\" ，替换为\"");
    Text questionEnd = gbk("\"吗？");
};

const CompletenessTexts& texts() {
    static const CompletenessTexts constants;
    return constants;
}

// Text fields that may stay empty: part-time posts, education rows 2 to 4 (31 to 39), e-mail.
bool isOptional(int index) {
    return index == idx::edit5 || (index >= idx::edit13 && index <= idx::edit21 + 2) || index == idx::edit27;
}

// The first empty required control: yellow while the warning is open, then its colour back and the focus.
bool warnNotFilled(Form& form, Ui& ui, int index) {
    {
        const Highlight yellow(form, index, colour::warningYellow);
        ui.warning(texts().notFilled, ui.fieldMessagePoint(index));
    }
    form.setFocus(index);
    return false;
}

// Offers the field's full-width digits for replacement while the field is yellow.
void offerDigitReplacement(Form& form, Ui& ui, int index) {
    const Highlight yellow(form, index, colour::warningYellow);
    form.setText(index, checkShuZi(form.text(index), ui.fieldMessagePoint(index), ui));
}

// Trims a drop-down list's or the memo's text in place; true when something is left. The memo loses
// only its blank ends, so that its widget removes just those instead of showing the whole text anew.
bool trimmedInPlaceHoldsText(Form& form, int index) {
    if (form.kind(index) == Kind::Memo) {
        form.trimText(index);
        return !form.control(index).text.empty();
    }
    form.setText(index, trim(form.text(index)));
    return !form.text(index).empty();
}

}  // namespace

Text checkShuZi(const Text& text, Point at, Ui& ui) {
    const CompletenessTexts& c = texts();
    const std::string& bytes = text.bytes();
    std::string result;
    result.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (!isLeadByte(text.byte(i))) {
            result.push_back(bytes[i]);
            ++i;
            continue;
        }
        if (i + 1 == bytes.size()) {
            result.push_back(bytes[i]);
            break;
        }
        // The full-width digits ０ to ９ are A3 B0 to A3 B9 in the code page.
        const unsigned char trail = text.byte(i + 1);
        if (text.byte(i) == kFullWidthDigitLead && trail >= kFullWidthZeroTrail &&
            trail <= kFullWidthZeroTrail + 9) {
            const Text pair(bytes.substr(i, 2));
            const Text halfWidth(kHalfWidthDigits.substr(trail - kFullWidthZeroTrail, 1));
            if (ui.confirm(c.questionStart + pair + c.questionMiddle + halfWidth + c.questionEnd, at)) {
                result += halfWidth.bytes();
            } else {
                result += pair.bytes();
            }
        } else {
            result.append(bytes, i, 2);
        }
        i += 2;
    }
    return Text(std::move(result));
}

bool checkNullAndShuZi(Form& form, Ui& ui, int from) {
    const int count = form.count();
    for (int index = from; index < count; ++index) {
        switch (form.kind(index)) {
            case Kind::TextField: {
                const bool empty = trim(form.text(index)).empty();
                if (empty && !isOptional(index)) {
                    return warnNotFilled(form, ui, index);
                }
                if (!empty) {
                    offerDigitReplacement(form, ui, index);
                }
                break;
            }
            case Kind::DropDown:
            case Kind::Memo:
                if (!trimmedInPlaceHoldsText(form, index)) {
                    return warnNotFilled(form, ui, index);
                }
                break;
            case Kind::LabelFrame:
            case Kind::CheckList:
            case Kind::Button:
                break;
        }
    }
    return true;
}

}  // namespace qelvane
