/*
 * Scales and blends RGB colours for the toolbar gradient. ShadeColor multiplies each component by
 * a factor, and BlendColor mixes two colours linearly by row position. Both send every result
 * through toComponent, which rounds half to even and clamps it to 0..255.
 */
#include "base/colors.h"

#include <algorithm>
#include <cmath>

namespace {

// Ties go to the even neighbour, independent of the FPU's rounding mode.
double roundHalfEven(double value)
{
    const double floored = std::floor(value);
    const double fraction = value - floored;
    if (fraction > 0.5)
        return floored + 1.0;
    if (fraction < 0.5)
        return floored;
    // Exact halves go to the even neighbour: 2.5 floors to 2, which is even, so it gives 2; 3.5
    // floors to 3, which is odd, so it gives 4.
    return std::fmod(floored, 2.0) == 0.0 ? floored : floored + 1.0;
}

int toComponent(double value)
{
    return static_cast<int>(std::clamp(roundHalfEven(value), 0.0, 255.0));
}

} // namespace

QColor ShadeColor(const QColor &color, double factor)
{
    if (factor < 0.0)
        return QColor(0, 0, 0);
    const QColor rgb = color.toRgb();
    return QColor(toComponent(rgb.red() * factor),
                  toComponent(rgb.green() * factor),
                  toComponent(rgb.blue() * factor));
}

QColor BlendColor(const QColor &from, const QColor &to, int row, int top, int bottom)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    if (row <= top)
        return QColor(a.red(), a.green(), a.blue());
    if (row >= bottom)
        return QColor(b.red(), b.green(), b.blue());
    // Reached only when top < row < bottom, so the divisor is positive and t lies strictly between
    // 0 and 1. Row 5 of 0..10 gives t = 0.5, so components 0 and 255 mix to 127.5, which rounds to
    // 128.
    const double t = double(row - top) / double(bottom - top);
    const auto mix = [t](int x, int y) { return toComponent(x + (y - x) * t); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}
