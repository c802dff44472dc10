// A program that crashes on purpose after installing the crash handler. Its restart (argument
// list "--gui --report-crash" after its own path) records its arguments in the file named by CRASHCHILD_MARKER instead.
#include "crashhandler.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdlib>

// A fault the system raises, not a sanitizer's check of the store, which would end the program
// before the crash handler sees it.
static __attribute__((noinline, no_sanitize("address", "undefined"))) void writeToNowhere()
{
    // Read back at run time, so that no compiler drops or replaces the store.
    volatile int *volatile nowhere = nullptr;
    *nowhere = 42;
}

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("CrashChild"));
    QCoreApplication::setApplicationVersion(QStringLiteral("9.8.7"));

    if (QCoreApplication::arguments().contains(QLatin1String("--report-crash"))) {
        QFile marker(QString::fromLocal8Bit(qgetenv("CRASHCHILD_MARKER")));
        if (!marker.open(QIODevice::WriteOnly))
            return 2;
        marker.write(QCoreApplication::arguments().join(QLatin1Char('\n')).toUtf8());
        return 1;
    }

    installCrashHandler();
    const QByteArray how = qgetenv("CRASHCHILD_HOW");
    if (how == "abort")
        std::abort();
    if (how == "fpe")
        std::raise(SIGFPE);
    if (how == "bus")
        std::raise(SIGBUS);
    writeToNowhere();
    return 0;
}
