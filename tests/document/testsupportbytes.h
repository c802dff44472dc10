/*
 * Composes a byte array through chained calls, each appending to one buffer and returning the
 * builder. Wider writers split their value and hand the high half on first until u8 stores single
 * bytes, so big-endian order comes from the shifts and not from the host. The v-prefixed writers
 * put a type id and a null flag in front of the same plain content. Nothing is checked or padded:
 * the order of calls is the file layout.
 */
#ifndef TESTSUPPORTBYTES_H
#define TESTSUPPORTBYTES_H

#include <QByteArray>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <cstring>

namespace bytes {

// Builds big-endian project-file bytes by hand, independently of QDataStream, so tests show
// exactly what a file holds.
class Builder
{
public:
    Builder &u8(quint8 v) { m_data.append(char(v)); return *this; }
    Builder &u16(quint16 v) { return u8(quint8(v >> 8)).u8(quint8(v)); }
    Builder &u32(quint32 v) { return u16(quint16(v >> 16)).u16(quint16(v)); }
    Builder &i32(qint32 v) { return u32(quint32(v)); }
    Builder &u64(quint64 v) { return u32(quint32(v >> 32)).u32(quint32(v)); }
    Builder &boolean(bool v) { return u8(v ? 1 : 0); }
    // Copies the bit pattern into an integer, so the shifts in u64 decide the byte order; 1.0
    // comes out as 3F F0 followed by six zero bytes.
    Builder &dbl(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        return u64(bits);
    }
    // The step through uchar keeps a char above 0x7F from being sign-extended into the high byte;
    // 'A' is written as 00 41.
    Builder &chr(char c) { return u16(quint16(uchar(c))); }
    Builder &str(const QString &s)
    {
        // A null string is this length marker with no content, which keeps it distinct from an
        // empty string, written as length 0.
        if (s.isNull())
            return u32(0xFFFFFFFFu);
        // The length counts bytes, not characters: "ab" gives 00 00 00 04 00 61 00 62.
        u32(quint32(s.size() * 2));
        for (QChar c : s)
            u16(c.unicode());
        return *this;
    }
    Builder &strList(const QStringList &list)
    {
        u32(quint32(list.size()));
        for (const QString &s : list)
            str(s);
        return *this;
    }
    Builder &point(double x, double y) { return dbl(x).dbl(y); }
    Builder &size(qint32 w, qint32 h) { return i32(w).i32(h); }
    Builder &polygon(const QList<QPointF> &points)
    {
        u32(quint32(points.size()));
        for (const QPointF &p : points)
            point(p.x(), p.y());
        return *this;
    }
    // Reads four characters whatever the argument holds, so it needs at least four; neither a
    // length nor a terminator is written.
    Builder &tag(const char *fourLetters)
    {
        for (int i = 0; i < 4; ++i)
            u8(quint8(fourLetters[i]));
        return *this;
    }

    // Values: type id, null flag, content.
    Builder &vHeader(quint32 type) { return u32(type).u8(0); }
    Builder &vBool(bool v) { return vHeader(1).boolean(v); }
    Builder &vInt(qint32 v) { return vHeader(2).i32(v); }
    Builder &vUInt(quint32 v) { return vHeader(3).u32(v); }
    Builder &vDouble(double v) { return vHeader(6).dbl(v); }
    Builder &vString(const QString &s) { return vHeader(10).str(s); }
    Builder &vStringList(const QStringList &l) { return vHeader(11).strList(l); }
    Builder &vSize(qint32 w, qint32 h) { return vHeader(21).size(w, h); }
    Builder &vPoint(double x, double y) { return vHeader(26).point(x, y); }
    Builder &vFloat(double v) { return vHeader(38).dbl(v); }
    // Despite the name, this and vFloat write the full eight bytes of a double; they differ in the
    // type id alone.
    Builder &vQt4Float(double v) { return vHeader(135).dbl(v); }
    // The one value with the null flag set; it ends after these five bytes, with no content.
    Builder &vInvalid() { return u32(0).u8(1); }

    Builder &raw(const QByteArray &bytes) { m_data.append(bytes); return *this; }

    QByteArray data() const { return m_data; }
    operator QByteArray() const { return m_data; }

private:
    QByteArray m_data;
};

} // namespace bytes

#endif
