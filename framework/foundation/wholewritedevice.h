#ifndef WHOLEWRITEDEVICE_H
#define WHOLEWRITEDEVICE_H

#include <QIODevice>
#include <QString>

// A write-only device in front of a file for the streams that write into it: each write reaches
// the file whole or fails, and the first failure is kept with the system's reason. A text or
// data stream takes a short write for success; behind this device it becomes a failed stream.
// The file stays owned by the caller and must outlive the device.
class WholeWriteDevice : public QIODevice
{
public:
    explicit WholeWriteDevice(QIODevice *file);

    bool failed() const { return m_failed; }
    // The system's reason for the first failed write.
    QString failure() const { return m_failure; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    QIODevice *m_file;
    bool m_failed = false;
    QString m_failure;
};

#endif
