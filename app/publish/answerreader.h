#ifndef ANSWERREADER_H
#define ANSWERREADER_H

#include "renderprotocol.h"
#include "userfileplatform.h"

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <sys/types.h>

class AnswerSink;

// Reads what the rendering process says, on a thread of its own: its standard output, cut into
// the frames of RenderProtocol, with the published bytes handed to the sink as they arrive, and
// its standard error, passed on to the program's and kept in part. Both come through pipes of
// its own, so that the window's thread neither copies the answer nor stages its files. Owned by
// the RenderProcess of one publish; it starts the process with childSetUp in it and ends the
// thread, after the sink's current call, when it goes.
class AnswerReader
{
public:
    // What the reading has learned, as its owner sees it.
    struct State
    {
        bool loaded = false;
        bool answered = false; // a final frame arrived: Failed, Rendered, OutOfMemory, ...
        RenderProtocol::Frame answerKind = RenderProtocol::Frame::Failed;
        QByteArray reason;     // the payload of the final frame
        bool badAnswer = false; // frames out of order, or bytes that are no frame
        bool malformed = false;
        bool inFrame = false;   // the answer ended inside a frame, or inside its header
        bool refused = false;   // more than the process could have held: it was killed for it
        bool ended = false;     // nothing more will be read
        int news = 0;           // counts the changes above
    };

    // bound: the most bytes the answer may have; a sink of nullptr keeps the published bytes
    // (takeAnswer). news is called on the reading thread after every change of the state.
    AnswerReader(AnswerSink *sink, qint64 bound, std::function<void()> news);
    ~AnswerReader();
    AnswerReader(const AnswerReader &) = delete;
    AnswerReader &operator=(const AnswerReader &) = delete;

    // Makes the pipes; false, with errno set, when the system gives none.
    bool open();
    // Runs in the new process before it becomes the renderer: puts the pipes on its standard
    // output and error. System calls only; false when they could not be put there.
    bool childSetUp() const;
    // Once the process is started (pid 0: it is not): the pipes' other ends go, and the thread
    // starts reading.
    void start(pid_t pid);
    // The process has ended: what its pipes hold is read, then the reading ends.
    void processEnded();
    // Ends the reading now, after the sink's current call, and returns once the thread is gone.
    void stop();

    State state() const;
    // Waits until the state has changed since the news counted in seen.
    void waitForNews(int seen) const;
    // Once ended: the published bytes, without a sink.
    QByteArray takeAnswer();
    // The first of what the process printed on its standard error.
    QByteArray errors() const;

    // How much of the process's standard error is kept.
    static constexpr qsizetype keptErrorBytes = 4096;

private:
    enum class Stop { No, Drain, Now };

    void run();
    void wake(Stop stop);
    // Returns false once nothing more is to be read from the pipe.
    bool readFrom(int fd, bool answer);
    void takeAnswerBytes(const char *data, qint64 size);
    void takePart(const char *data, qint64 size);
    void takeFrame(RenderProtocol::Frame kind, QByteArray payload);
    void takeErrors(const char *data, qint64 size);
    void refuse();
    // Publishes the changes made to m_own.
    void tell();

    AnswerSink *m_sink = nullptr;
    qint64 m_bound = 0;
    std::function<void()> m_news;
    UserFilePlatform::Descriptor m_answerRead;
    UserFilePlatform::Descriptor m_answerWrite; // the process's end, until it is started
    UserFilePlatform::Descriptor m_errorRead;
    UserFilePlatform::Descriptor m_errorWrite;
    UserFilePlatform::Descriptor m_wake;
    UserFilePlatform::Descriptor m_processHandle; // ends readable when the process ends
    pid_t m_pid = 0;
    std::atomic<Stop> m_stop{Stop::No};
    std::thread m_thread;

    // The reading thread's own.
    State m_own;
    RenderProtocol::FrameDecoder m_decoder;
    QByteArray m_frame;  // the payload of a frame other than the published bytes
    QByteArray m_answer; // the published bytes, without a sink
    qint64 m_received = 0;

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    State m_shared;         // guarded by m_lock
    QByteArray m_errorText; // guarded by m_lock
};

#endif
