#pragma once
// A form filled the way an expert would leave it before pressing the content check: every required
// control holds something valid, nothing calls for a question.

#include "form/Form.h"
#include "form/Routines.h"
#include "text/Text.h"

#include <string>

namespace qelvane::checktest {

// A memo text of the given character count, over several lines: "研" counts one, CR LF nothing.
inline Text memoCounting(int characters) {
    const Text character = gbk("研");
    const Text lineBreak("\r\n");
    Text memo;
    for (int i = 0; i < characters; ++i) {
        if (i > 0 && i % 40 == 0) {
            memo += lineBreak;
        }
        memo += character;
    }
    return memo;
}

inline void fillValidForm(Form& form) {
    form.setText(idx::edit1, gbk("张三"));
    form.setItemIndex(idx::comboBox1, 0);
    form.setText(idx::edit2, gbk("1975年06月"));
    form.setItemIndex(idx::comboBox2, 0);
    form.setItemIndex(idx::comboBox3, 0);
    form.setText(idx::edit3, gbk("主任"));
    form.setText(idx::edit4, gbk("某省公安厅物证鉴定中心"));
    form.setText(idx::edit6, gbk("研究员"));
    form.setItemIndex(idx::comboBox4, 1);
    form.setText(idx::edit7, gbk("英语、日语"));
    form.setItemIndex(idx::comboBox5, 1);
    form.setText(idx::edit9, gbk("1993年至1997年"));
    form.setText(idx::edit10, gbk("某大学"));
    form.setText(idx::edit11, gbk("化学"));
    form.setText(idx::edit24, gbk("理化分析、痕迹检验"));
    form.setText(idx::edit25, gbk("010-12345678"));
    form.setText(idx::edit26, gbk("13800000000"));
    form.setItemIndex(idx::comboBox6, 0);
    loadCode(form, 0);
    form.setItemIndex(idx::comboBox7, 3);
    form.setText(idx::Memo1, memoCounting(150));
    form.setItemIndex(idx::comboBox8, 0);
    form.setItemIndex(idx::ComboBox9, 1);
}

}  // namespace qelvane::checktest
