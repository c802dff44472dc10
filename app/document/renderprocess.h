#ifndef RENDERPROCESS_H
#define RENDERPROCESS_H

#include "answerreader.h"
#include "renderprotocol.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>

#include <memory>

class AnswerSink;

// The rendering process of one publish ("ostrel-render" beside the program), seen from the
// program: started with limits of its own, fed the frames of RenderProtocol and heard back.
// Whatever the template engine and a user's scripts do in it, the program learns only its
// answer, or how it ended, as one outcome. Its answer and its standard error are read on a thread
// of the publish's own (AnswerReader), which hands the published bytes to the sink; the caller's
// thread only feeds the process and hears how it ended. Owned by the publish; its destruction kills the
// process, which the event loop then reaps (a process the system has not ended after reapBound
// is left to it and logged), and the process is killed should the program end first.
//
// The limits are set by the system before the process runs, so nothing in it can raise them:
// an address space of maximumAddressSpace, or half the machine's memory where that is less, no
// core file, and for tests a shorter address space (OSTREL_RENDER_MEMORY_MIB, in MiB) and a
// bound on processor time (OSTREL_RENDER_CPU_SECONDS) taken from the environment, which can
// only lower them. The engine's stack is a thread of RenderProtocol::stackSize in the process.
class RenderProcess : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 maximumAddressSpace = qint64(4) * 1024 * 1024 * 1024;

    struct Outcome
    {
        enum class Kind {
            Pending,
            Rendered,  // bytes holds what was published, unless it went to the answer sink
            Refused,   // text is the engine's or the loader's reason
            Stopped,   // text tells, in the program's voice, how the process ended
            Cancelled,
        };
        Kind kind = Kind::Pending;
        QByteArray bytes;
        QString text;
    };

    explicit RenderProcess(QObject *parent = nullptr);
    ~RenderProcess() override;

    // The address space the process is given.
    static qint64 addressSpaceBound();
    // The renderer beside the program, unless a test gave a program of its own (empty: none).
    static QString program();
    static void setProgramForTests(const QString &path);

    // Where the published bytes go as they arrive, before start; without one the outcome holds
    // them. The bytes there are the answer only once the outcome is Rendered. The sink is written
    // on the reading thread until the outcome is known or cancel returns; not owned.
    void setAnswerSink(AnswerSink *sink) { m_sink = sink; }
    // The texts of a process that stopped name the setup's template.
    void start(const RenderProtocol::Setup &setup);
    void send(RenderProtocol::Frame kind, QByteArrayView payload = {});
    // A whole frame, header included: the pipe's buffer keeps it as it is, without a copy.
    void sendFrame(const QByteArray &frame);
    // After the last frame.
    void closeInput();
    // Writes what the pipe takes now, without waiting: for a caller without an event loop.
    void pushPending();
    // Kills the process without waiting for it; the outcome is Cancelled at once. The reading
    // ends first, after the sink's current call.
    void cancel();

    // How long a destroyed process is waited for on the spot, and how long the event loop then
    // goes on reaping it before it is left to the system.
    static constexpr int reapWait = 50;    // ms
    static constexpr int reapBound = 5000; // ms

    // Whether the template loaded; false also while that is not known.
    bool hasLoaded() const { return m_loaded; }
    // The template's load has an answer: it loaded, it failed, or the process ended.
    bool hasVerdict() const { return m_loaded || m_answered || isFinished(); }
    bool isFinished() const { return m_outcome.kind != Outcome::Kind::Pending; }
    const Outcome &outcome() const { return m_outcome; }

    // For a caller without an event loop: wait as long as it takes.
    void waitForVerdict();
    void waitForFinished();

signals:
    void verdictArrived();
    void finished();

private:
    // What the reading thread has learned since the last look; concludes once the process and
    // its answer have both ended.
    void takeNews();
    void processFinished(int exitCode, QProcess::ExitStatus status);
    void failedToStart();
    // The reading ends before the outcome is known, so that the sink is free once it is.
    void conclude(Outcome outcome);
    // The first of what the process printed on its standard error, on one line, bounded.
    QString loaderText() const;
    Outcome stopped(const QString &text) const;
    Outcome endedBy(int exitCode, QProcess::ExitStatus status) const;

    QString m_templateName;
    qint64 m_addressSpace = 0;
    int m_processorSeconds = 0;
    AnswerSink *m_sink = nullptr;
    std::unique_ptr<AnswerReader> m_reader;
    AnswerReader::State m_reading; // as last seen
    bool m_loaded = false;
    bool m_answered = false;
    bool m_exited = false;
    int m_exitCode = 0;
    QProcess::ExitStatus m_exitStatus = QProcess::NormalExit;
    bool m_cancelled = false;
    QByteArray m_answer; // the published bytes, without an answer sink
    QByteArray m_errors;
    Outcome m_outcome;
    // Owned; a process still running when this object goes is handed on to be reaped.
    QProcess &m_process;
};

#endif
