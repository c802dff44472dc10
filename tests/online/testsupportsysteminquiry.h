/*
 * Answers each question about the machine with a literal and reads nothing from the system, so a
 * test that compares against one of these values has to change with it.
 */
#pragma once

#include "systeminquiry.h"

// Fixed machine facts, so that what the online services send can be compared exactly.
class FakeSystemInquiry : public SystemInquiry
{
public:
    QString osName() const override { return QStringLiteral("TestOS"); }
    QString osType() const override { return QStringLiteral("TestType"); }
    QString osVersion() const override { return QStringLiteral("11"); }
    // The same as osVersion(), so mixing up the two does not show in a comparison.
    QString osMainVersion() const override { return QStringLiteral("11"); }
    QString computerName() const override { return QStringLiteral("bench-pc"); }
    QString userName() const override { return QStringLiteral("tester"); }
    int systemMemory() const override { return 16384; }
    QString cpuName() const override { return QStringLiteral("Test CPU 3000"); }
    QString formFactor() const override { return QStringLiteral("laptop"); }
};
