/*
 * Turns measured figures into the text of the report's table cells and ratios.
 */
#include "runner/format.h"

#include "runner/statistics.h"

#include <QLatin1Char>

#include <algorithm>

QString median(const std::vector<double> &v, int precision)
{
    if (v.empty())
        return QStringLiteral("-");
    const auto [lowest, highest] = std::minmax_element(v.begin(), v.end());
    return QStringLiteral("%1 (%2..%3)")
        .arg(medianOf(v), 0, 'f', precision).arg(*lowest, 0, 'f', precision).arg(*highest, 0, 'f', precision);
}

QString ratio(double a, double b)
{
    return b > 0 ? QStringLiteral("%1x").arg(a / b, 0, 'f', 2) : QStringLiteral("-");
}

QString col(const QString &s, int w)
{
    // The space is added before padding, so text of w characters or more is not cut but pushes
    // later columns right.
    return (s + QLatin1Char(' ')).leftJustified(w);
}
