/*
 * Paints a toolbar background as a vertical gradient, one pen line per pixel row, using the
 * toolbar's Window palette colour as the menu colour.
 */
#include "widgets/controls/gradienttoolbar.h"

#include "base/colors.h"

#include <QPaintEvent>
#include <QPainter>

TGradientToolBar::TGradientToolBar(const QString &title, QWidget *parent)
    : QToolBar(title, parent)
{
    // The gradient covers every pixel, so Qt need not clear the background before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGradientToolBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    ToolBarCustomDraw(painter, rect(), palette().color(QPalette::Window));
}

void ToolBarCustomDraw(QPainter &painter, const QRect &rect, const QColor &menuColor)
{
    if (rect.bottom() - rect.top() <= 0)
        return;
    const QColor top(Qt::white);
    const QColor bottom = ShadeColor(menuColor, 0.65);
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        painter.setPen(BlendColor(top, bottom, y, rect.top(), rect.bottom()));
        painter.drawLine(rect.left(), y, rect.right(), y);
    }
}
