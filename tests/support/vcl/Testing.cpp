/*
 * Sends made-up Qt events straight to the widget behind a control, so that the widget's own
 * handlers react as they would to a user. sendEvent delivers at once, so those handlers have run
 * by the time a call returns.
 */
#include "vcl/Testing.h"

#include "vcl/TButton.h"
#include "vcl/TCheckBox.h"
#include "vcl/TComboBox.h"
#include "vcl/TSpeedButton.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionButton>

namespace vcl::test {

namespace {

void MouseClick(QWidget* widget, QPoint at)
{
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    // The left button is the one that changed, but none is held any more, hence NoButton for the
    // buttons still down.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

void Key(QWidget* widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

} // namespace

QWidget* WidgetOf(const TControl& control)
{
    return control.Widget();
}

void UserClick(TButton& button)
{
    MouseClick(button.Widget(), button.Widget()->rect().center());
}

void UserClick(TSpeedButton& button)
{
    MouseClick(button.Widget(), button.Widget()->rect().center());
}

void UserClick(TCheckBox& box)
{
    auto* widget = static_cast<QCheckBox*>(box.Widget());
    QStyleOptionButton option;
    option.initFrom(widget);
    // The style decides where the indicator lies. The middle of a wide box could fall beside its
    // label, where a click does not count.
    const QRect indicator = widget->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, widget);
    MouseClick(widget, indicator.center());
}

void UserChoose(TComboBox& box, std::int32_t index)
{
    auto* widget = static_cast<QComboBox*>(box.Widget());
    // The popup has to be open before the key is sent, because it is the open list that takes
    // Return as a pick.
    widget->showPopup();
    QAbstractItemView* view = widget->view();
    // The index needs the box's own column and root, or it would name a different cell of the
    // model.
    view->setCurrentIndex(widget->model()->index(index, widget->modelColumn(), widget->rootModelIndex()));
    Key(view, Qt::Key_Return);
}

} // namespace vcl::test
