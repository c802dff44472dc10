#ifndef QUITSIGNALS_H
#define QUITSIGNALS_H

#include <QObject>
#include <QString>

class QSocketNotifier;

// The signals by which a user, a terminal or the system asks the program to end (SIGINT,
// SIGTERM, SIGHUP), turned into an event of the event loop of the thread that made this object,
// so that the program ends as it does when asked from inside: what it staged goes, what it
// writes ends whole. The first one is told (arrived); a second one, of any of them, ends the
// process at once by its default action, as a user who presses Ctrl+C twice expects. One object
// at a time; its destruction gives the signals back their earlier actions.
class QuitSignals : public QObject
{
    Q_OBJECT

public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals &) = delete;
    QuitSignals &operator=(const QuitSignals &) = delete;

    // The one that exists, or null.
    static QuitSignals *current();
    // The first signal that came since this object was made; 0 for none.
    static int received();
    // "SIGTERM" and so on.
    static QString nameOf(int signal);
    // Once the program's work is done: ends the process by the signal, as its default action
    // does, so that whoever started it sees how it ended (a shell stops its script on SIGINT).
    [[noreturn]] static void endBy(int signal);

signals:
    void arrived(int signal);

private:
    void takeWakes();

    QSocketNotifier *m_notifier = nullptr;
    bool m_told = false;
};

// A write to an output whose reader has gone (a pipe to `head`, a launcher's closed log) fails
// with EPIPE instead of ending the program. A handler that does nothing rather than the ignored
// disposition: programs this one starts get the default action again, as they expect.
void letClosedOutputsFail();

#endif
