// Apart from the texts, so that a program that converts texts alone does not load Qt Gui for the palette.
#include "text/qt/QtText.h"

#include <QGuiApplication>
#include <QPalette>

namespace qelvane {

QColor toQColor(Colour colour) {
    if ((colour & 0x80000000U) != 0) {
        const QPalette palette = QGuiApplication::palette();
        switch (colour) {
            case colour::systemWindowText:
                return palette.color(QPalette::WindowText);
            case colour::systemButtonFace:
                return palette.color(QPalette::Button);
            default:
                return palette.color(QPalette::Base);
        }
    }
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>(colour >> 8 & 0xFF),
                  static_cast<int>(colour >> 16 & 0xFF));
}

}  // namespace qelvane
