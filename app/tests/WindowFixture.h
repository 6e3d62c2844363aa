#pragma once
// The real window on the real model, shown and active, as the program starts it.

#include "app/MainWindow.h"
#include "form/Form.h"
#include "form/Routines.h"
#include "testing/Printing.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace qelvane::testing {

class WindowTest : public ::testing::Test {
  protected:
    WindowTest() {
        FormCreate(form);
        window.move(5, 6);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    template <typename W = QWidget>
    W* control(int index) const {
        auto* widget = qobject_cast<W*>(window.entryControl(index));
        EXPECT_NE(widget, nullptr) << "entry control " << index;
        return widget;
    }

    Form form;
    MainWindow window{form};
};

inline QString qs(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Types each character of the text as one key press and release, as a keyboard or input method would.
inline void typeText(QWidget* widget, const QString& text) {
    for (const char32_t character : text.toUcs4()) {
        const QString one = QString::fromUcs4(&character, 1);
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, one, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, one, Qt::NoModifier);
    }
}

}  // namespace qelvane::testing
