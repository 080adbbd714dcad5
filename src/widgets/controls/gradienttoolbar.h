#pragma once

#include <QToolBar>

class QPainter;

// The main window's toolbar: white at the top, fading to the menu colour shaded by 0.65 at the
// bottom, under the buttons.
class TGradientToolBar : public QToolBar
{
    Q_OBJECT

public:
    explicit TGradientToolBar(const QString &title, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Paints the gradient background: one horizontal line per pixel row from rect's top to its
// bottom inclusive. Nothing is painted for an area without height.
void ToolBarCustomDraw(QPainter &painter, const QRect &rect, const QColor &menuColor);
