// The presentation of a failed check in the real window: while the box is open its field shows the
// highlight colour, the box's top-left corner is at the field's bottom-left corner; once the box is
// closed the field has its own colour back and the focus.

#include "check/ContentCheck.h"

#include "app/tests/WindowFixture.h"
#include "testing/ModalWindow.h"
#include "testing/ValidForm.h"
#include "text/Text.h"
#include "text/qt/QtText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPalette>
#include <QTest>

#include <gtest/gtest.h>

namespace qelvane::testing {
namespace {

using CheckOnScreen = WindowTest;

struct SeenBox {
    bool seen = false;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QPoint topLeft;
    QPoint fieldBottomLeft;
    QColor fieldColour;
};

// From a zero-timer inside the box's own event loop: notes what is on screen, then presses OK.
void inspectNextBox(QWidget* field, SeenBox& seen) {
    whenModalShown<QMessageBox>([field, &seen](QMessageBox& box) {
        seen.seen = true;
        seen.text = box.text();
        seen.icon = box.icon();
        seen.topLeft = box.frameGeometry().topLeft();
        seen.fieldBottomLeft = field->mapToGlobal(QPoint(0, field->height()));
        seen.fieldColour = field->palette().color(QPalette::Base);
        box.button(QMessageBox::Ok)->click();
    });
}

TEST_F(CheckOnScreen, FailedFieldIsHighlightedUnderItsBox) {
    struct Case {
        int index;
        const char* text;  // UTF-8
        QMessageBox::Icon icon;
        Colour highlight;
        const char* message;  // as the box shows it, line breaks as "\n"
    };
    const Case cases[] = {
        {idx::edit2, "2011年1月", QMessageBox::Critical, colour::errorPink,
         "数据长度异常，请检查格式。\n格式应如\"2011年01月\"形式。"},
        {idx::edit26, "1380000000", QMessageBox::Critical, colour::errorPink, "手机号码应该为11位。"},
        {idx::edit4, "", QMessageBox::Warning, colour::warningYellow, "发现未填写项目！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        checktest::fillValidForm(form);
        form.setText(c.index, gbk(c.text));
        form.setFocus(idx::edit1);

        QWidget* field = window.entryControl(c.index);
        const QColor own = field->palette().color(QPalette::Base);
        SeenBox seen;
        inspectNextBox(field, seen);
        btnCheckClick(form, window.ui());

        ASSERT_TRUE(seen.seen);
        EXPECT_EQ(seen.text, QString::fromUtf8(c.message));
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.topLeft, seen.fieldBottomLeft);
        EXPECT_EQ(seen.fieldColour, toQColor(c.highlight));
        EXPECT_EQ(field->palette().color(QPalette::Base), own);
        EXPECT_EQ(window.focusWidget(), field);
        // Offscreen, no window manager gives the window its activation back when the box closes.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        EXPECT_TRUE(field->hasFocus());
        EXPECT_EQ(form.focus(), c.index);
        EXPECT_FALSE(form.formLocked);
    }
}

}  // namespace
}  // namespace qelvane::testing
