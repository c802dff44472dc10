/*
 * Answers the machine queries on Linux from small text files under /etc, /usr/lib, /proc and /sys,
 * and from system calls. File paths go through path, which puts m_root in front, so another folder
 * tree can supply those facts; the host name, user, kernel names and processor architecture still
 * come from the running system. Nothing is cached, and a source that cannot be read leads to a
 * fallback or an empty value, not an error.
 */
#include "systeminquirylinux.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// A file that cannot be opened looks the same to callers as an empty one. Reading stops after 1
// MiB.
QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(1 << 20);
}

// The value after "key:" on the first line of a /proc text that starts with the key.
QString procValue(const QByteArray &text, const QByteArray &key)
{
    for (const QByteArray &line : text.split('\n')) {
        const int colon = line.indexOf(':');
        // The whole trimmed key has to match, case included, so "model name" is not confused with
        // "model". Splitting at the first colon keeps later colons in the value.
        if (colon > 0 && line.left(colon).trimmed() == key)
            return QString::fromUtf8(line.mid(colon + 1)).trimmed();
    }
    return QString();
}

} // namespace

SystemInquiryLinux::SystemInquiryLinux(const QString &rootFolder) : m_root(rootFolder)
{
}

QString SystemInquiryLinux::osName() const
{
    const QString name = osRelease().value(QStringLiteral("NAME"));
    return name.isEmpty() ? osType() : name;
}

QString SystemInquiryLinux::osType() const
{
    struct utsname names;
    if (uname(&names) != 0)
        return QStringLiteral("Linux");
    return QString::fromUtf8(names.sysname);
}

QString SystemInquiryLinux::osVersion() const
{
    const QString version = osRelease().value(QStringLiteral("VERSION_ID"));
    if (!version.isEmpty())
        return version;
    // Without a VERSION_ID the kernel release stands in, so the result may be a kernel version.
    struct utsname names;
    return uname(&names) == 0 ? QString::fromUtf8(names.release) : QString();
}

QString SystemInquiryLinux::osMainVersion() const
{
    const QString version = osVersion();
    // "22.04" gives "22"; a version that does not start with a digit is returned whole.
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^\\d+")).match(version);
    return match.hasMatch() ? match.captured() : version;
}

QString SystemInquiryLinux::computerName() const
{
    // The zero fill and the byte held back keep the name terminated even if it is cut short.
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0)
        return QString();
    return QString::fromLocal8Bit(name);
}

QString SystemInquiryLinux::userName() const
{
    // The account entry of the effective user comes before the USER variable, which the
    // environment can set freely; "-" keeps the result from being empty.
    if (const passwd *entry = getpwuid(geteuid())) {
        if (entry->pw_name && *entry->pw_name)
            return QString::fromLocal8Bit(entry->pw_name);
    }
    const QString fromEnvironment = qEnvironmentVariable("USER");
    return fromEnvironment.isEmpty() ? QStringLiteral("-") : fromEnvironment;
}

int SystemInquiryLinux::systemMemory() const
{
    const QString total = procValue(readSmallFile(path(QStringLiteral("/proc/meminfo"))), "MemTotal");
    bool ok = false;
    // The value reads like "16303428 kB", so only the part before the first space is converted. A
    // missing line leaves an empty text, the conversion fails and 0 is returned.
    const qint64 kilobytes = total.section(QLatin1Char(' '), 0, 0).toLongLong(&ok);
    return ok ? roundedMemoryMegabytes(kilobytes) : 0;
}

QString SystemInquiryLinux::cpuName() const
{
    const QByteArray info = readSmallFile(path(QStringLiteral("/proc/cpuinfo")));
    const QString model = procValue(info, "model name");
    return model.isEmpty() ? procValue(info, "Model") : model;
}

QString SystemInquiryLinux::formFactor() const
{
    const QDir supplies(path(QStringLiteral("/sys/class/power_supply")));
    // No folder means nothing is known, while an existing folder without a system battery means a
    // desktop.
    if (!supplies.exists())
        return QStringLiteral("unknown");
    for (const QString &entry : supplies.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = supplies.absoluteFilePath(entry);
        const QByteArray type = readSmallFile(folder + QStringLiteral("/type")).trimmed();
        // Batteries of mice and keyboards report the scope "Device".
        const QByteArray scope = readSmallFile(folder + QStringLiteral("/scope")).trimmed();
        // A battery without a scope file has an empty scope and therefore counts as the machine's
        // own.
        if (type == "Battery" && scope != "Device")
            return QStringLiteral("laptop");
    }
    return QStringLiteral("desktop");
}

QString SystemInquiryLinux::cpuArchitecture(bool *translated) const
{
    if (translated)
        *translated = false;
    const QString architecture = QSysInfo::currentCpuArchitecture();
    // "x86_64" and "i386" become "intel" and "arm64" becomes "arm"; other names pass through
    // unchanged.
    if (architecture.startsWith(QLatin1String("x86")) || architecture == QLatin1String("i386"))
        return QStringLiteral("intel");
    if (architecture.startsWith(QLatin1String("arm")))
        return QStringLiteral("arm");
    return architecture;
}

QMap<QString, QString> SystemInquiryLinux::parseOsRelease(const QByteArray &text)
{
    QMap<QString, QString> values;
    for (const QByteArray &rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        const int equals = line.indexOf(QLatin1Char('='));
        // Skips comments, lines without "=" and lines with nothing before it.
        if (line.startsWith(QLatin1Char('#')) || equals <= 0)
            continue;
        QString value = line.mid(equals + 1).trimmed();
        // Only a matching pair of quotes is removed; the size check keeps a lone quote from
        // counting as both ends. NAME="Some Linux" is stored as Some Linux.
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
                && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        values.insert(line.left(equals), value);
    }
    return values;
}

QMap<QString, QString> SystemInquiryLinux::osRelease() const
{
    QByteArray text = readSmallFile(path(QStringLiteral("/etc/os-release")));
    // The second file is read only when the first is missing, unreadable or empty; the two are not
    // merged.
    if (text.isEmpty())
        text = readSmallFile(path(QStringLiteral("/usr/lib/os-release")));
    return parseOsRelease(text);
}

QString SystemInquiryLinux::path(const QString &absolute) const
{
    return m_root + absolute;
}
