#pragma once
// Forms for the data file tests: one filled in as an expert would, and random ones.

#include "form/Catalogue.h"
#include "form/Form.h"
#include "form/Routines.h"
#include "text/Text.h"

#include <random>
#include <string>
#include <vector>

namespace qelvane::testing {

// A form filled in completely, with a memo of the given lines joined by CR LF.
inline Form filledForm(const std::vector<std::string>& memoLines, bool locked) {
    Form form;
    auto set = [&form](int index, std::string_view utf8) { form.setText(index, gbk(utf8)); };
    set(idx::edit1, "张三");
    set(idx::comboBox1, "男");
    set(idx::edit2, "1970年01月");
    set(idx::comboBox2, "回族");
    set(idx::comboBox3, "中共党员");
    set(idx::edit3, "主任");
    set(idx::edit4, "某省公安厅物证鉴定中心");
    set(idx::edit5, "");
    set(idx::edit6, "研究员");
    set(idx::comboBox4, "正高");
    set(idx::edit7, "英语、日语");
    set(idx::comboBox5, "博士");
    set(idx::edit9, "1988年至1992年");
    set(idx::edit10, "某大学");
    set(idx::edit11, "物理学");
    set(idx::edit13, "１９９２年至１９９５年");  // full-width digits are stored as typed
    set(form.indexOf("edit14"), "某研究院");
    set(form.indexOf("edit15"), "光学");
    set(idx::edit24, "痕迹检验");
    set(idx::edit25, "XXXX-XXXXXXXX");
    set(idx::edit26, "13800000000");
    set(idx::edit27, "zhang@example.cn");
    set(idx::comboBox6, "法庭科学");
    loadCode(form, form.control(idx::comboBox6).itemIndex);
    set(idx::comboBox7, "痕迹检验技术");
    std::string memo;
    for (std::size_t i = 0; i < memoLines.size(); ++i) {
        memo += (i > 0 ? "\r\n" : "") + memoLines[i];
    }
    set(idx::Memo1, memo);
    set(idx::comboBox8, "有困难");
    set(idx::ComboBox9, "浙江");
    form.formLocked = locked;
    return form;
}

// Random text in code page 936: ASCII and two-byte characters that decode, no line breaks or zero.
class RandomText {
  public:
    explicit RandomText(unsigned seed) : rng_(seed) {
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
                const std::u16string decoded = toUtf16(Text(pair));
                if (decoded.size() == 1 && (decoded[0] < 0xD800 || decoded[0] > 0xDFFF)) {
                    pairs_.push_back(pair);
                }
            }
        }
    }

    std::mt19937& rng() { return rng_; }
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    Text line(int maxCharacters) {
        std::string out;
        const int length = below(maxCharacters + 1);
        for (int i = 0; i < length; ++i) {
            if (below(2) == 0) {
                out.push_back(static_cast<char>(0x20 + below(0x5F)));
            } else {
                out += pairs_[static_cast<std::size_t>(below(static_cast<int>(pairs_.size())))];
            }
        }
        return Text(out);
    }

    // Lines joined by CR LF, with empty lines at the start, inside or at the end now and then.
    Text memo() {
        const int lines = 1 + below(6);
        Text out;
        for (int i = 0; i < lines; ++i) {
            if (i > 0) {
                out += Text("\r\n");
            }
            out += below(4) == 0 ? Text() : line(40);
        }
        return out;
    }

    // A form with random texts and choices; the second-level list as the cascade fills it.
    Form form() {
        Form f;
        for (int index = 1; index < f.count(); ++index) {
            switch (f.kind(index)) {
                case Kind::TextField:
                    f.setText(index, line(20));
                    break;
                case Kind::Memo:
                    f.setText(index, memo());
                    break;
                case Kind::DropDown:
                    if (index != idx::comboBox7) {
                        const int items = static_cast<int>(f.control(index).items.size());
                        f.setItemIndex(index, below(items + 1) - 1);
                    }
                    if (index == idx::comboBox6) {
                        loadCode(f, f.control(index).itemIndex);
                    }
                    if (index == idx::comboBox7) {
                        const int items = static_cast<int>(f.control(index).items.size());
                        f.setItemIndex(index, below(items + 1) - 1);
                    }
                    break;
                default:
                    break;
            }
        }
        f.formLocked = below(2) == 0;
        return f;
    }

  private:
    std::mt19937 rng_;
    std::vector<std::string> pairs_;
};

}  // namespace qelvane::testing
