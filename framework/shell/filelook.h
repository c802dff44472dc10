#ifndef FILELOOK_H
#define FILELOOK_H

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

class QThreadPool;

#include <functional>
#include <memory>

// One question of the window about the user's files (is this a folder, where may a chooser
// start, is this file there and what is its real name), asked on a thread of the looks' own, so
// that the window's thread never waits for a volume that stops answering: the window hears the
// answer, and after answerBound without one which path was being asked about. A question the
// system never answers keeps its thread; nothing waits for it, not even the end of the process,
// as it changes nothing. A child of the window that asks; it goes once it has told, and with the
// window, whose callbacks then never run.
class FileLook : public QObject
{
    Q_DECLARE_TR_FUNCTIONS(FileLook)

public:
    static constexpr int answerBound = 2000; // ms

    // What the question asks the system through, on the look's thread.
    class Looker
    {
    public:
        bool isDir(const QString &path);
        bool exists(const QString &path);
        bool isFile(const QString &path);
        // The absolute name with links resolved; empty when there is no such file.
        QString canonical(const QString &path);

    private:
        friend class FileLook;
        struct State;
        explicit Looker(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        void at(const QString &path);
        std::shared_ptr<State> m_state;
    };

    // look runs on the look's thread and keeps what it learns in what it captured; answered runs
    // on this thread once it has returned, unanswered(path) instead when it has not returned
    // within answerBound.
    static FileLook *ask(QObject *window, std::function<void(Looker &)> look, std::function<void()> answered,
                         std::function<void(const QString &path)> unanswered);
    // The same for work that goes on once the system answers (a save, an open the user asked
    // for): answered runs whenever the look returns; silent(path) once before, when it has not
    // returned within answerBound, so that the window can say what it waits for.
    static FileLook *await(QObject *window, std::function<void(Looker &)> look, std::function<void()> answered,
                           std::function<void(const QString &path)> silent);

    // Where a chooser is to start: start (a folder, or a file in the folder) once its folder
    // answers, as the chooser asks about it on the window's thread; else, after silent(path),
    // the program's current folder once that answers; else, after a second silent, nothing
    // (ended). open runs with the start, ended after a silence with nowhere to start.
    static void chooserStart(QObject *window, const QString &start, std::function<void(const QString &start)> open,
                             std::function<void(const QString &path)> silent, std::function<void()> ended = {});

    // What a window says of a path that does not answer.
    static QString silenceText(const QString &path);

    // The threads looks at the user's files run on, for other work that only looks (a publish's
    // look at its exporter's folder): one a look, none waited for, also not at the process's end.
    static QThreadPool &pool();

private:
    explicit FileLook(QObject *window);
    static FileLook *start(QObject *window, std::function<void(Looker &)> look, std::function<void()> answered,
                           std::function<void(const QString &path)> unanswered, bool waits);
    void boundPassed();
    void tell(bool answered);
    QString askedAt() const;

    std::shared_ptr<Looker::State> m_state;
    QFutureWatcher<void> m_watcher;
    QTimer m_bound;
    std::function<void()> m_answered;
    std::function<void(const QString &)> m_unanswered;
    bool m_told = false;
    bool m_waits = false; // the answer is told whenever it comes
};

#endif
