#include "publishednumber.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <cstring>

namespace PublishedNumber {

int format(double value, char *buffer)
{
    if (!std::isfinite(value)) {
        const QByteArray text = QString::number(value, 'g', QLocale::FloatingPointShortest).toLatin1();
        std::memcpy(buffer, text.constData(), size_t(text.size()));
        return int(text.size());
    }
    // Whole pixels are most of what is published; below 100000 Qt prints them as plain integers.
    if (std::fabs(value) < 100000.0 && value == std::trunc(value)) {
        const long long whole = static_cast<long long>(value);
        return int(std::to_chars(buffer, buffer + maxLength, whole).ptr - buffer);
    }
    // The shortest round-trip digits, as d.ddde±XX.
    char scientific[maxLength];
    const char *end = std::to_chars(scientific, scientific + maxLength, value, std::chars_format::scientific).ptr;
    const char *p = scientific;
    char *out = buffer;
    if (*p == '-')
        *out++ = *p++;
    char digits[maxLength];
    int count = 0;
    for (; p < end && *p != 'e'; ++p) {
        if (*p != '.')
            digits[count++] = *p;
    }
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
    if (count == 1 && digits[0] == '0') {
        buffer[0] = '0'; // negative zero too, as Qt prints it
        return 1;
    }

    // Qt takes whichever form has fewer characters, fixed notation on a tie; unlike std::to_chars
    // it pads the shortest digits of a large number with zeros instead of printing its exact value.
    const int point = exponent + 1; // digits before the decimal point
    const int magnitude = exponent < 0 ? -exponent : exponent;
    const int fixedLength = point <= 0 ? 2 - point + count : (point >= count ? point : count + 1);
    const int exponentLength = count + (count > 1 ? 1 : 0) + 2 + (magnitude >= 100 ? 3 : 2);
    if (fixedLength <= exponentLength) {
        if (point <= 0) {
            *out++ = '0';
            *out++ = '.';
            for (int i = point; i < 0; ++i)
                *out++ = '0';
            std::memcpy(out, digits, size_t(count));
            out += count;
        } else if (point >= count) {
            std::memcpy(out, digits, size_t(count));
            out += count;
            for (int i = count; i < point; ++i)
                *out++ = '0';
        } else {
            std::memcpy(out, digits, size_t(point));
            out += point;
            *out++ = '.';
            std::memcpy(out, digits + point, size_t(count - point));
            out += count - point;
        }
        return int(out - buffer);
    }
    *out++ = digits[0];
    if (count > 1) {
        *out++ = '.';
        std::memcpy(out, digits + 1, size_t(count - 1));
        out += count - 1;
    }
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    if (magnitude < 10)
        *out++ = '0';
    out = std::to_chars(out, buffer + maxLength, magnitude).ptr;
    return int(out - buffer);
}

QString text(double value)
{
    char buffer[maxLength];
    return QString::fromLatin1(buffer, format(value, buffer));
}

} // namespace PublishedNumber
