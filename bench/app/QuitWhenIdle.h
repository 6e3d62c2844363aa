#pragma once
// Ends the event loop once a window has been painted for the first time and the events that were
// waiting then have been handled: the point at which a person sees the idle window.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

class QuitWhenIdle : public QObject {
  public:
    explicit QuitWhenIdle(QWidget& window) : QObject(&window) { window.installEventFilter(this); }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        }
        return false;
    }

  private:
    bool painted_ = false;
};
