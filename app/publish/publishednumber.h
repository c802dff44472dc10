#ifndef PUBLISHEDNUMBER_H
#define PUBLISHEDNUMBER_H

#include <QString>

// The text a template has always printed for a double: QString::number(value, 'g',
// QLocale::FloatingPointShortest), the shortest digits that read back as the same double, in fixed
// or exponent form as Qt chooses. Made from std::to_chars without the locale machinery, so that
// the publishing benchmark's baseline writes the bytes a template prints at the cost of plain C++.
namespace PublishedNumber {

// Enough for every finite double ("-2.2250738585072014e-308" is 24 characters).
constexpr int maxLength = 32;

// Writes the text into buffer (at least maxLength bytes, no terminating zero) and returns its length.
int format(double value, char *buffer);
QString text(double value);

} // namespace PublishedNumber

#endif
