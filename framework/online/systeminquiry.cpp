/*
 * Holds the process-wide instance, created on first use, and the neutral answers that a platform
 * class inherits where it does not override them.
 */
#include "systeminquiry.h"

#include "systeminquirylinux.h"

#include <QtMath>

#include <cmath>

namespace {

SystemInquiry *currentInstance = nullptr;

} // namespace

SystemInquiry::~SystemInquiry() = default;

QString SystemInquiry::cpuName() const
{
    return QString();
}

QString SystemInquiry::formFactor() const
{
    return QStringLiteral("unknown");
}

QString SystemInquiry::extraInfo1() const
{
    return QString();
}

QString SystemInquiry::extraInfo2() const
{
    return QString();
}

QString SystemInquiry::extraInfo3() const
{
    return QString();
}

QString SystemInquiry::cpuArchitecture(bool *translated) const
{
    if (translated)
        *translated = false;
    return QStringLiteral("intel");
}

QString SystemInquiry::osDescription() const
{
    return QStringLiteral("%1 %2").arg(osName(), osVersion());
}

SystemInquiry *SystemInquiry::instance()
{
    if (!currentInstance)
        currentInstance = new SystemInquiryLinux();
    return currentInstance;
}

void SystemInquiry::setInstance(SystemInquiry *inquiry)
{
    // Setting the current instance again must not delete it, or the pointer kept would dangle.
    if (inquiry == currentInstance)
        return;
    delete currentInstance;
    currentInstance = inquiry;
}

// For 16303428 kilobytes the division gives 15921 megabytes, about 15.55 gigabytes, which rounds
// to 16 and returns 16384. Less than 512 megabytes returns 0.
int SystemInquiry::roundedMemoryMegabytes(qint64 kilobytes)
{
    const qint64 megabytes = kilobytes / 1024;
    const double gigabytes = double(megabytes) * (1.0 / 1024.0);
    return int(std::round(gigabytes)) * 1024;
}
