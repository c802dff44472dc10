#ifndef FILELOOK_H
#define FILELOOK_H

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

// One question of the window about the user's files (is this a folder, where may a chooser
// start), asked on a thread of the looks' own, so that the window's thread never waits for a
// volume that stops answering: the window hears the answer, or after answerBound that none came
// and which path was being asked about. A question the system never answers keeps its thread;
// nothing waits for it, not even the end of the process, as it changes nothing. A child of the
// window that asks; it goes once it has told, and with the window, whose callbacks then never run.
class FileLook : public QObject
{
public:
    static constexpr int answerBound = 2000; // ms

    // What the question asks the system through, on the look's thread.
    class Looker
    {
    public:
        bool isDir(const QString &path);
        bool exists(const QString &path);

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

private:
    explicit FileLook(QObject *window);
    void tell(bool answered);

    std::shared_ptr<Looker::State> m_state;
    QFutureWatcher<void> m_watcher;
    QTimer m_bound;
    std::function<void()> m_answered;
    std::function<void(const QString &)> m_unanswered;
    bool m_told = false;
};

#endif
