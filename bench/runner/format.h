#ifndef RUNNER_FORMAT_H
#define RUNNER_FORMAT_H

#include <QString>

#include <vector>

// How figures read in the report: "median (lowest..highest)", or "-" when
// no run gave the figure.
QString median(const std::vector<double> &v, int precision = 2);

// a / b as "0.46x", or "-" when there is nothing to divide by.
QString ratio(double a, double b);

// s in a column w characters wide, always followed by at least one space.
QString col(const QString &s, int w);

#endif
