// Starts the real window as the program does and exits once it is shown and idle.

#include "QuitWhenIdle.h"
#include "app/MainWindow.h"
#include "form/Form.h"
#include "form/Routines.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    qelvane::Form form;
    qelvane::MainWindow window(form);
    qelvane::FormCreate(form);
    window.move(5, 6);
    window.show();
    QuitWhenIdle quit(window);
    return QApplication::exec();
}
