/*
 * Checks the real window from several sides: geometry, stacking order, fonts, captions, accessible
 * names and the state in which the form opens. Some tests walk the catalogue and the window's
 * entry controls by the same index, while others compare with numbers written out in the test, so
 * a wrong entry that both the catalogue and the window share can still show. Positions inside a
 * panel are compared in client coordinates, which leave out the panel's border. Where a test
 * changes the form, it does so through the form or its routines and then reads the result from the
 * widgets.
 */
#include "app/Widgets.h"
#include "app/tests/WindowFixture.h"
#include "form/Catalogue.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>

using namespace Qt::StringLiterals;

namespace qelvane::testing {
namespace {

QRect qrect(const Rect& r) {
    return QRect(r.left, r.top, r.width, r.height);
}

// The dynamic type decides, and qobject_cast also accepts subclasses, so the window may use
// widgets derived from these. A null widget is of no kind, since casting null gives null.
bool isOfKind(QWidget* widget, Kind kind) {
    switch (kind) {
        case Kind::LabelFrame:
            return qobject_cast<Panel*>(widget) != nullptr;
        case Kind::TextField:
            return qobject_cast<QLineEdit*>(widget) != nullptr;
        case Kind::DropDown: {
            auto* combo = qobject_cast<QComboBox*>(widget);
            // Both kinds of combo box are a QComboBox, so the class alone is not enough: an
            // editable one would accept text that is not among its choices.
            return combo != nullptr && !combo->isEditable();
        }
        case Kind::Memo:
            return qobject_cast<QPlainTextEdit*>(widget) != nullptr;
        case Kind::CheckList:
            return qobject_cast<QListWidget*>(widget) != nullptr;
        case Kind::Button:
            return qobject_cast<QPushButton*>(widget) != nullptr;
    }
    return false;
}

// Geometry of a widget in its parent panel's client area.
QRect inClient(const QWidget* widget) {
    // The widget must be a direct child of a Panel, as the cast result is used at once.
    // QWidget::geometry counts from the parent's outer corner, so the client origin is subtracted:
    // with a border of one pixel, a widget at 127, 291 is at 126, 290 in the client area.
    const auto* panel = qobject_cast<const Panel*>(widget->parentWidget());
    return widget->geometry().translated(-panel->clientOrigin());
}

using LayoutTest = WindowTest;

TEST_F(LayoutTest, EveryEntryControlStandsWhereTheCatalogueSaysAndIsOfItsKind) {
    const auto catalogue = entryCatalogue();
    // Without this count, an empty or shortened catalogue would let the loop pass with little or
    // nothing checked.
    ASSERT_EQ(catalogue.size(), 60u);
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        const ControlSpec& spec = catalogue[i];
        QWidget* widget = window.entryControl(static_cast<int>(i));
        // Null has to end the test because the next lines use the widget. The checks after it are
        // EXPECTs, so one run lists each control that is out of place.
        ASSERT_NE(widget, nullptr) << spec.name;
        EXPECT_EQ(widget->objectName().toStdString(), spec.name);
        EXPECT_EQ(widget->parentWidget(), window.entryPanel()) << spec.name;
        EXPECT_TRUE(isOfKind(widget, spec.kind)) << spec.name;
        EXPECT_EQ(inClient(widget), qrect(spec.rect)) << spec.name;
        // QWidget::isVisible is true only while the ancestors are shown too, so this comparison
        // needs a window that is already on show.
        EXPECT_EQ(widget->isVisible(), spec.visible) << spec.name;
    }
}

// The numbers here are independent of the catalogue. For edit25 the position in the window adds
// the panel's place, its border and the client position: 6 + 1 + 126 = 133 across and 8 + 1 + 290
// = 299 down.
TEST_F(LayoutTest, LiteralPositions) {
    const QWidget* edit25 = window.findChild<QLineEdit*>(u"edit25"_s);
    ASSERT_NE(edit25, nullptr);
    EXPECT_EQ(inClient(edit25), QRect(126, 290, 185, 39));
    // pnl111 has a one-pixel border outside its client area.
    EXPECT_EQ(edit25->mapTo(&window, QPoint(0, 0)), QPoint(6 + 1 + 126, 8 + 1 + 290));

    // Each geometry is relative to the widget's own parent, so the numbers of nested widgets are
    // not window positions.
    EXPECT_EQ(window.findChild<QWidget*>(u"pnlMain"_s)->geometry(), QRect(0, 0, 713, 620));
    EXPECT_EQ(window.entryPanel()->geometry(), QRect(6, 8, 599, 607));
    EXPECT_EQ(window.findChild<QWidget*>(u"commandPanel"_s)->geometry(), QRect(610, 8, 95, 248));
    EXPECT_EQ(window.findChild<QWidget*>(u"Panel25"_s)->geometry(), QRect(611, 384, 93, 203));
    EXPECT_EQ(window.counterLabel()->geometry(), QRect(16, 34, 64, 57));
    EXPECT_EQ(window.findChild<QWidget*>(u"Panel26"_s)->geometry(), QRect(4, 4, 85, 23));
    EXPECT_EQ(window.findChild<QLabel*>(u"Label29"_s)->geometry(), QRect(13, 4, 60, 14));
    EXPECT_EQ(window.findChild<QLabel*>(u"Label29"_s)->text(), qs("当前字数"));

    // Labels sit at 2, 2 sized to their text, except in the two frames with several labels.
    const auto* label1 = window.findChild<QLabel*>(u"Label1"_s);
    EXPECT_EQ(inClient(label1).topLeft(), QPoint(2, 2));
    EXPECT_EQ(label1->width(), label1->sizeHint().width());
    EXPECT_EQ(label1->height(), 17);
    // The second label of panel18 stays inside its 39-pixel frame.
    EXPECT_LE(inClient(window.findChild<QLabel*>(u"Label25"_s)).bottom(), 39 - 2);
    EXPECT_EQ(inClient(window.findChild<QLabel*>(u"Label27"_s)), QRect(18, 73, 80, 16));
    // QRect::bottom() is top plus height minus 1. With the top at 18, the bound of 37 above
    // therefore allows a label at most 20 pixels high: 18 + 20 - 1 = 37.
    EXPECT_EQ(inClient(window.findChild<QLabel*>(u"Label25"_s)).topLeft(), QPoint(2, 18));
}

TEST_F(LayoutTest, WindowHasAFixedClientAreaAndTheTitleAsCaption) {
    // Equal minimum and maximum sizes are what keep the user from resizing the window. The size
    // leaves out the frame the window system draws, whereas pos() includes it.
    EXPECT_EQ(window.size(), QSize(713, 620));
    EXPECT_EQ(window.minimumSize(), QSize(713, 620));
    EXPECT_EQ(window.maximumSize(), QSize(713, 620));
    EXPECT_EQ(window.pos(), QPoint(5, 6));
    EXPECT_EQ(window.windowTitle(), qs("Qelvane"));
}

TEST_F(LayoutTest, CommandButtons) {
    struct Expected {
        const char* name;
        const char* caption;
        int top;
        bool enabled;
    };
    // The tops are listed one by one because the steps are uneven: 34 pixels, except 35 from the
    // second button to the third. At a height of 30 this leaves gaps of 4 or 5 pixels.
    const Expected buttons[] = {
        {"btnCheck", "内容检查", 7, true},     {"BtnPrintPriview", "打印预览", 41, false},
        {"btnImport", "导入数据", 76, true},   {"btnSave", "导出数据", 110, true},
        {"ButtonSave", "保存数据", 144, true}, {"ButtonNew", "新建数据", 178, true},
        {"btnAbout", "技术支持", 212, true},
    };
    for (const Expected& e : buttons) {
        QPushButton* button = window.commandButton(e.name);
        ASSERT_NE(button, nullptr) << e.name;
        EXPECT_EQ(button->text(), qs(e.caption)) << e.name;
        EXPECT_EQ(button->geometry(), QRect(5, e.top, 84, 30)) << e.name;
        EXPECT_EQ(button->isEnabled(), e.enabled) << e.name;
        EXPECT_TRUE(button->font().bold()) << e.name;
        EXPECT_EQ(button->font().pixelSize(), 16) << e.name;
    }
    // A name that no button has must give null, which a caller can test for.
    EXPECT_EQ(window.commandButton("nothing"), nullptr);
}

// Qt keeps children in stacking order, with later siblings painted over earlier ones, so comparing
// the order of names also checks which control covers which.
TEST_F(LayoutTest, ChildrenOfTheEntryPanelFollowTheCatalogueAndLaterOnesLieOnTop) {
    QStringList names;
    for (QObject* child : window.entryPanel()->children()) {
        if (child->isWidgetType()) {
            names << child->objectName();
        }
    }
    QStringList expected;
    for (const ControlSpec& spec : entryCatalogue()) {
        // The length is passed along with the pointer, so the conversion does not rely on a
        // terminating zero.
        expected << QString::fromUtf8(spec.name.data(), static_cast<qsizetype>(spec.name.size()));
    }
    EXPECT_EQ(names, expected);

    QWidget* panel = window.entryPanel();
    const auto client = [&](int x, int y) {
        // childAt expects coordinates of the whole panel, border included, so the origin is added
        // here, the reverse of inClient.
        return QPoint(x, y) + static_cast<Panel*>(panel)->clientOrigin();
    };
    EXPECT_EQ(panel->childAt(client(260, 130)), window.entryControl(idx::Button2));
    // The language list, when shown, covers the school field of row 1.
    QWidget* school = window.entryControl(idx::edit9 + 1);
    // childAt passes over hidden widgets, so the school field answers at this point until the list
    // is shown.
    EXPECT_EQ(panel->childAt(client(260, 180)), school);
    form.setVisible(idx::CheckListBox1, true);
    QWidget* over = panel->childAt(client(260, 180));
    ASSERT_NE(over, nullptr);
    // childAt returns the innermost child. For a list that is normally its viewport, whose parent
    // is the list, so either one proves that the list is on top.
    EXPECT_TRUE(over == window.entryControl(idx::CheckListBox1) ||
                over->parentWidget() == window.entryControl(idx::CheckListBox1));
}

TEST_F(LayoutTest, ChineseTextsShowInAFaceThatHasTheirGlyphs) {
    struct Case {
        QWidget* widget;
        int pixelSize;
        bool bold;
        const char* sample;
    };
    const Case cases[] = {
        {window.entryControl(idx::edit1), 15, false, "姓名专业"},
        {window.findChild<QLabel*>(u"Label1"_s), 15, false, "姓名"},
        {window.commandButton("btnCheck"), 16, true, "内容检查"},
        {window.counterLabel(), 35, false, "0123"},
        {window.findChild<QLabel*>(u"Label29"_s), 14, true, "当前字数"},
    };
    for (const Case& c : cases) {
        const QFont font = c.widget->font();
        // Sizes are set in pixels, so they do not vary with the screen's resolution as point sizes
        // would.
        EXPECT_EQ(font.pixelSize(), c.pixelSize) << c.widget->objectName().toStdString();
        EXPECT_EQ(font.bold(), c.bold) << c.widget->objectName().toStdString();
        const QFontMetrics metrics(font);
        for (const QChar ch : qs(c.sample)) {
            EXPECT_TRUE(metrics.inFont(ch)) << QFontInfo(font).family().toStdString();
        }
    }
    // families() gives the requested names in order of preference, not the face in use. Only the
    // first is fixed here, which leaves room for substitutes on systems without that font; the
    // failure message above names the face actually found.
    const QStringList song = window.entryControl(idx::edit1)->font().families();
    EXPECT_EQ(song.constFirst(), qs("宋体"));
    const QStringList hei = window.counterLabel()->font().families();
    EXPECT_EQ(hei.constFirst(), qs("黑体"));
}

TEST_F(LayoutTest, SampleTextsShowWholeInTheirFields) {
    // Latin letters half as wide as a Chinese character, as the form was designed with.
    for (const int index : {idx::edit2, idx::edit9, idx::edit25, idx::edit26}) {
        auto* edit = control<QLineEdit>(index);
        QStyleOptionFrame option;
        option.initFrom(edit);
        // initFrom does not fill in the frame width, and the style needs it to work out the area
        // inside the frame. QLineEdit then keeps 2 pixels free on each side of the text, so in a
        // contents area 100 pixels wide the text may take 96.
        option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
        const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        constexpr int kLineEditMargins = 2 * 2;
        EXPECT_LE(QFontMetrics(edit->font()).horizontalAdvance(edit->text()),
                  contents.width() - kLineEditMargins)
            << edit->text().toStdString();
    }
}

TEST_F(LayoutTest, TextFieldsHaveNoLengthLimitAndTheMemoWrapsWithoutScrollBars) {
    auto* edit = control<QLineEdit>(idx::edit4);
    // QLineEdit stops at 32767 characters by default. A text of 40000 passes that limit, so it
    // arrives whole only if the limit was raised, and the form must then hold all of it too.
    const QString longText(40000, u'x');
    edit->setFocus();
    edit->insert(longText);
    EXPECT_EQ(edit->text().size(), longText.size());
    EXPECT_EQ(form.text(idx::edit4).size(), 40000u);

    auto* memo = control<QPlainTextEdit>(idx::Memo1);
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(LayoutTest, InputControlsAreNamedAfterTheirLabelFrames) {
    struct Case {
        int index;
        const char* name;
    };
    // The rows of the education table start at edit9, edit13, edit17 and edit21, with time, school
    // and subject at offsets 0, 1 and 2. So edit13 + 1 is the school of row 2.
    const Case cases[] = {
        {idx::edit1, "姓 名"},
        {idx::comboBox1, "性  别"},
        {idx::edit7, "熟悉外语"},
        {idx::CheckListBox1, "熟悉外语"},
        {idx::edit9, "受教育情况 第1行 时间"},
        {idx::edit13 + 1, "受教育情况 第2行 学校"},
        {idx::edit17 + 2, "受教育情况 第3行 专业"},
        {idx::edit21, "受教育情况 第4行 时间"},
        {idx::edit24, "熟悉专业"},
        {idx::edit25, "单位电话"},
        {idx::edit26, "手机"},
        {idx::comboBox7, "二级专业"},
        {idx::Memo1, "主要学术成就（300字内，择优甄选，写出项目名称、论文名称等具体内容）"},
        {idx::comboBox8, "你单位是否会同意你参加我部评审会议"},
        {idx::ComboBox9, "你单位所属省份"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(window.entryControl(c.index)->accessibleName(), qs(c.name)) << c.index;
    }
    // The table above is a sample; this loop makes sure that no input control goes without a name.
    // Label frames and buttons are left out, the latter because their names come from their
    // captions.
    for (int i = 0; i < form.count(); ++i) {
        const Kind kind = form.kind(i);
        if (kind != Kind::LabelFrame && kind != Kind::Button) {
            EXPECT_FALSE(window.entryControl(i)->accessibleName().isEmpty()) << form.control(i).name;
        }
    }
    // Buttons are named by their captions, and follow a change of caption.
    const auto nameOf = [](QWidget* w) {
        // The accessibility interface is asked because it falls back on the caption; the
        // accessibleName property alone would stay empty for such a button.
        return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
    };
    EXPECT_EQ(nameOf(window.commandButton("btnAbout")), qs("技术支持"));
    EXPECT_EQ(nameOf(window.entryControl(idx::Button2)), qs("选择"));
    Button2Click(form);
    EXPECT_EQ(nameOf(window.entryControl(idx::Button2)), qs("确定"));
}

TEST_F(LayoutTest, StartsAsTheFormOpens) {
    EXPECT_EQ(control<QLineEdit>(idx::edit2)->text(), qs("XXXX年XX月"));
    EXPECT_EQ(control<QLineEdit>(idx::edit9)->text(), qs("XXXX年至XXXX年"));
    EXPECT_EQ(control<QLineEdit>(idx::edit25)->text(), qs("XXXX-XXXXXXXX"));
    EXPECT_EQ(control<QLineEdit>(idx::edit26)->text(), qs("XXXXXXXXXXX"));
    EXPECT_TRUE(control<QLineEdit>(idx::edit1)->text().isEmpty());
    EXPECT_TRUE(control<QPlainTextEdit>(idx::Memo1)->toPlainText().isEmpty());
    EXPECT_EQ(control<QComboBox>(idx::ComboBox9)->count(), 31);
    // Index -1 means that nothing is selected: the 31 choices are loaded, but an untouched field
    // names no province.
    EXPECT_EQ(control<QComboBox>(idx::ComboBox9)->currentIndex(), -1);
    EXPECT_EQ(control<QComboBox>(idx::comboBox7)->count(), 0);
    EXPECT_FALSE(control(idx::CheckListBox1)->isVisible());
    EXPECT_EQ(control<QListWidget>(idx::CheckListBox1)->count(), 6);
    EXPECT_EQ(control<QPushButton>(idx::Button2)->text(), qs("选择"));
    auto* list = control<QListWidget>(idx::CheckListBox1);
    EXPECT_EQ(list->visualItemRect(list->item(1)).height(), 15);
    auto* province = control<QComboBox>(idx::ComboBox9);
    EXPECT_EQ(province->view()->visualRect(province->model()->index(3, 0)).height(), 15);
    EXPECT_TRUE(window.counterLabel()->text().isEmpty());
    // focusWidget() is null while no widget of the application has the focus, so this also needs
    // the window to be active.
    EXPECT_EQ(QApplication::focusWidget(), control(idx::edit1));
}

}  // namespace
}  // namespace qelvane::testing
