#pragma once

#include <QColor>

// Colour arithmetic for the toolbar's gradient background.

// Each component times factor, rounded half to even and capped at 255; a negative factor gives black.
QColor ShadeColor(const QColor &color, double factor);

// The colour of one pixel row of a vertical gradient from `from` at `top` to `to` at `bottom`.
// Rows above the top give `from`, rows below the bottom give `to`.
QColor BlendColor(const QColor &from, const QColor &to, int row, int top, int bottom);
