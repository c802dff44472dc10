/*
 * Hands each write of a stream straight to the wrapped file and, once one has failed, refuses the
 * later ones without touching the file, so nothing lands behind a gap.
 */
#include "wholewritedevice.h"

#include "filetools.h"

WholeWriteDevice::WholeWriteDevice(QIODevice *file)
    : m_file(file)
{
    // Unbuffered, so a stream's write reaches writeData at once instead of waiting in this device.
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 WholeWriteDevice::readData(char *, qint64)
{
    return -1;
}

qint64 WholeWriteDevice::writeData(const char *data, qint64 size)
{
    if (m_failed)
        return -1;
    QString reason;
    if (!FileTools::writeWhole(*m_file, data, size, &reason)) {
        m_failed = true;
        m_failure = reason;
        return -1;
    }
    return size;
}
