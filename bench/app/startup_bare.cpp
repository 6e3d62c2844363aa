// The baseline: a bare Qt window holding as many widgets of the same kinds, at the same places and with
// the same texts and fonts, as the real one, without the form model, the code page text or the binding.
// The fonts are the same because the window must show its Chinese texts in those faces either way.
//
// With --latin it is the least Qt needs for such a window: the same widgets with Latin texts of the
// same lengths in the default face, so that no Chinese face is loaded at all.

#include "QuitWhenIdle.h"
#include "app/Widgets.h"
#include "form/Catalogue.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

bool latin = false;

QString text(std::string_view utf8) {
    const QString chinese = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    return latin ? QString(chinese.size(), u'x') : chinese;
}

void setFont(QWidget& widget, const qelvane::FontSpec& spec) {
    if (!latin) {
        widget.setFont(qelvane::fontFor(spec));
    }
}

QRect rect(const qelvane::Rect& r) {
    return QRect(r.left, r.top, r.width, r.height);
}

QWidget* create(const qelvane::ControlSpec& spec, QWidget* parent) {
    using qelvane::Kind;
    switch (spec.kind) {
        case Kind::LabelFrame: {
            auto* frame = new QFrame(parent);
            frame->setFrameShape(QFrame::Box);
            for (const qelvane::LabelSpec& label : spec.labels) {
                (new QLabel(text(label.caption), frame))->move(label.rect.left, label.rect.top);
            }
            return frame;
        }
        case Kind::TextField: {
            // Given its text once it has its parent's font, as the real window does.
            auto* edit = new QLineEdit(parent);
            edit->setText(text(spec.text));
            return edit;
        }
        case Kind::DropDown: {
            auto* combo = new QComboBox(parent);
            for (std::string_view item : spec.items) {
                combo->addItem(text(item));
            }
            combo->setCurrentIndex(-1);
            return combo;
        }
        case Kind::Memo:
            return new QPlainTextEdit(parent);
        case Kind::CheckList: {
            auto* list = new QListWidget(parent);
            for (std::string_view item : spec.items) {
                auto* entry = new QListWidgetItem(text(item), list);
                entry->setCheckState(Qt::Unchecked);
            }
            return list;
        }
        case Kind::Button:
            return new QPushButton(text(spec.text), parent);
    }
    return nullptr;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    latin = argc > 1 && std::string_view(argv[1]) == "--latin";
    const qelvane::WindowLayout& layout = qelvane::windowLayout();
    QWidget window;
    window.setWindowTitle(QStringLiteral("Qelvane"));
    setFont(window, layout.windowFont);
    window.setFixedSize(layout.client.width, layout.client.height);
    auto* main = new QFrame(&window);
    main->setGeometry(rect(layout.client));
    auto* entry = new QFrame(main);
    entry->setGeometry(rect(layout.entryPanel));
    setFont(*entry, layout.entryFont);
    for (const qelvane::ControlSpec& spec : qelvane::entryCatalogue()) {
        QWidget* widget = create(spec, entry);
        widget->setGeometry(rect(spec.rect));
        widget->setVisible(spec.visible);
    }
    auto* commands = new QFrame(main);
    commands->setGeometry(rect(layout.commandPanel));
    for (const qelvane::CommandSpec& spec : qelvane::commandCatalogue()) {
        auto* button = new QPushButton(text(spec.caption), commands);
        button->setGeometry(layout.commandLeft, spec.top, layout.commandWidth, layout.commandHeight);
        button->setEnabled(spec.enabledAtStart);
        setFont(*button, layout.commandFont);
    }
    auto* counter = new QFrame(main);
    counter->setGeometry(rect(layout.counterPanel));
    auto* count = new QLabel(counter);
    count->setGeometry(rect(layout.counterLabel));
    setFont(*count, layout.counterFont);
    auto* captionPanel = new QFrame(counter);
    captionPanel->setGeometry(rect(layout.counterCaptionPanel));
    auto* caption = new QLabel(text(layout.counterCaption), captionPanel);
    caption->setGeometry(rect(layout.counterCaptionLabel));
    setFont(*caption, layout.counterCaptionFont);

    window.move(5, 6);
    window.show();
    QuitWhenIdle quit(window);
    return QApplication::exec();
}
