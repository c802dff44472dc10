#ifndef SYSTEMINQUIRYLINUX_H
#define SYSTEMINQUIRYLINUX_H

#include "systeminquiry.h"

#include <QMap>

// The system facts of a Linux machine, read from os-release, uname, /proc and the power-supply
// class of sysfs. The folder roots are constructor values so that tests can read prepared files.
class SystemInquiryLinux : public SystemInquiry
{
public:
    explicit SystemInquiryLinux(const QString &rootFolder = QString());

    QString osName() const override;
    QString osType() const override;
    QString osVersion() const override;
    QString osMainVersion() const override;
    QString computerName() const override;
    QString userName() const override;
    int systemMemory() const override;
    QString cpuName() const override;
    QString formFactor() const override;
    QString cpuArchitecture(bool *translated = nullptr) const override;

    // The KEY=value lines of an os-release file, quotes removed.
    static QMap<QString, QString> parseOsRelease(const QByteArray &text);

private:
    QMap<QString, QString> osRelease() const;
    QString path(const QString &absolute) const;

    QString m_root;
};

#endif
