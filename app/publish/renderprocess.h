#ifndef RENDERPROCESS_H
#define RENDERPROCESS_H

#include "answerreader.h"
#include "renderprotocol.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>

#include <memory>
#include <optional>

class AnswerSink;

// What a rendering process may use, as the program's environment asks when they are read.
struct RenderBounds
{
    qint64 addressSpace = 0;
    int processorSeconds = 0; // 0: unbounded
    static RenderBounds ofEnvironment();
};

// The rendering process of one publish ("ostrel-render" beside the program), seen from the
// program: started with limits of its own, fed the frames of RenderProtocol and heard back.
// Whatever the template engine and a user's scripts do in it, the program learns only its
// answer, or how it ended, as one outcome. Its answer and its standard error are read on a thread
// of the publish's own (AnswerReader), which hands the published bytes to the sink; the caller's
// thread only feeds the process and hears how it ended. Owned by the publish; its destruction kills the
// process, which the event loop then reaps (a process the system has not ended after reapBound
// is left to it and logged), and the process is killed should the program end first. Neither a
// cancel nor the destruction waits for the reading: a reading blocked in the sink's write ends by
// itself on a thread of the file work (FileWork), which then destroys the reader and the sink.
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
    using Bounds = RenderBounds;
    // The bounds a later start gives the process: those in force when the publish began, not
    // those when the process starts. Unless set, start reads them.
    void setBounds(const Bounds &bounds) { m_bounds = bounds; }
    // The renderer beside the program, unless a test gave a program of its own (empty: none).
    static QString program();
    static void setProgramForTests(const QString &path);

    // The texts of a process that stopped name the setup's template. sink: where the published
    // bytes go as they arrive, written on the reading thread; without one the outcome holds them.
    // The bytes there are the answer only once the outcome is Rendered; takeSink hands it back
    // then. Otherwise it goes when the reading has ended.
    void start(const RenderProtocol::Setup &setup, std::unique_ptr<AnswerSink> sink = {});
    // Once finished: the sink given to start, which nothing writes any more.
    std::unique_ptr<AnswerSink> takeSink();
    void send(RenderProtocol::Frame kind, QByteArrayView payload = {});
    // A whole frame, header included: the pipe's buffer keeps it as it is, without a copy.
    void sendFrame(const QByteArray &frame);
    // After the last frame.
    void closeInput();
    // Writes what the pipe takes now, without waiting: for a caller without an event loop.
    void pushPending();
    // Kills the process, waiting at most reapWait for it to go; the outcome is Cancelled at once.
    // The reading is told to stop and ends after the sink's current call, on its own
    // (isReading), and the sink goes then. Once finished, a sink not taken goes the same way.
    void cancel();
    // A reading let go by a cancel still runs, or what it wrote is still being removed.
    bool isReading() const { return m_lettingGo > 0; }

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
    // After isReading turns false.
    void readingEnded();

private:
    // What the reading thread has learned since the last look; concludes once the process and
    // its answer have both ended.
    void takeNews();
    void processFinished(int exitCode, QProcess::ExitStatus status);
    void failedToStart();
    // The reading ends before the outcome is known, so that the sink is free once it is.
    void conclude(Outcome outcome);
    // The reading thread, the reader and the sink go on a thread of their own: no wait here.
    void letReadingGo();
    // The first of what the process printed on its standard error, on one line, bounded.
    QString loaderText() const;
    Outcome stopped(const QString &text) const;
    Outcome endedBy(int exitCode, QProcess::ExitStatus status) const;

    QString m_templateName;
    std::optional<Bounds> m_bounds;
    qint64 m_addressSpace = 0;
    int m_processorSeconds = 0;
    std::unique_ptr<AnswerSink> m_sink;
    std::unique_ptr<AnswerReader> m_reader;
    // Where the reading thread's news goes; cut before this object goes.
    std::shared_ptr<struct RenderNews> m_news;
    int m_lettingGo = 0;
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
    // A process still running when this object goes is handed on to the event loop to be reaped.
    std::unique_ptr<QProcess> m_process;
};

#endif
