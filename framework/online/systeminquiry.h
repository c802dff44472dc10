#ifndef SYSTEMINQUIRY_H
#define SYSTEMINQUIRY_H

#include <QString>

// Facts about the machine and the operating system for statistics, feedback and the update
// check. One process-wide instance, made on first use for the running platform and replaceable
// (tests put fixed facts in). Used from the GUI thread; every query asks the system again.
class SystemInquiry
{
public:
    virtual ~SystemInquiry();

    virtual QString osName() const = 0;
    virtual QString osType() const = 0;
    virtual QString osVersion() const = 0;
    virtual QString osMainVersion() const = 0;
    virtual QString computerName() const = 0;
    virtual QString userName() const = 0;
    // Installed memory in megabytes, rounded to whole gigabytes.
    virtual int systemMemory() const = 0;
    virtual QString cpuName() const;
    // "desktop", "laptop" or "unknown".
    virtual QString formFactor() const;
    virtual QString extraInfo1() const;
    virtual QString extraInfo2() const;
    virtual QString extraInfo3() const;
    // The out-flag, when given, tells whether the program runs translated on another processor
    // family; never so here.
    virtual QString cpuArchitecture(bool *translated = nullptr) const;

    // "%1 %2" of the operating system's name and version.
    QString osDescription() const;

    static SystemInquiry *instance();
    // Takes ownership; deletes the instance before. Null makes the next instance() call create
    // the platform's implementation again.
    static void setInstance(SystemInquiry *inquiry);

    // Megabytes of memory rounded to whole gigabytes (halves away from zero), from kilobytes.
    static int roundedMemoryMegabytes(qint64 kilobytes);
};

#endif
