#pragma once
// Answers the next modal window of a Qt test from inside that window's own event loop.

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qelvane::testing {

// Selects `path` in a file dialog as if it had been typed. The dialog leaves a name field that has the
// focus as it is (the person may be typing there), and it has the focus once its window has become
// active, which on a busy machine may come before the test answers: the focus is taken away first.
inline void selectFileAsTyped(QFileDialog& dialog, const QString& path) {
    if (QWidget* focused = dialog.focusWidget()) {
        focused->clearFocus();
    }
    dialog.selectFile(path);
}

// Runs `answer` on the next modal window of type W once it is shown, looking every 10 ms for at most
// five seconds. A window that `answer` leaves open fails the test after five seconds and is closed,
// so that the test fails instead of hanging.
template <typename W>
void whenModalShown(std::function<void(W&)> answer) {
    auto attempts = std::make_shared<int>(0);
    auto look = std::make_shared<std::function<void()>>();
    *look = [answer = std::move(answer), attempts, look] {
        auto* window = qobject_cast<W*>(QApplication::activeModalWidget());
        if (window == nullptr || !window->isVisible()) {
            if (++*attempts < 500) {
                QTimer::singleShot(10, *look);
            } else {
                ADD_FAILURE() << "no modal window was shown";
                *look = nullptr;
            }
            return;
        }
        QTimer::singleShot(5000, window, [window] {
            ADD_FAILURE() << "the modal window stayed open";
            if (auto* dialog = qobject_cast<QDialog*>(window)) {
                dialog->done(QDialog::Rejected);
            } else {
                window->close();
            }
        });
        answer(*window);
        *look = nullptr;  // the timer runs a copy; this ends the self-reference
    };
    QTimer::singleShot(0, *look);
}

}  // namespace qelvane::testing
