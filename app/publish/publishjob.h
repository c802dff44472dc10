#ifndef PUBLISHJOB_H
#define PUBLISHJOB_H

#include "builtinformats.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>

class AnswerSink;
class ElementListModel;
class RenderProcess;
struct RenderBounds;
struct PublishNews;
struct PublishSnapshot;

// One publish of a document. It takes what it reads of the document at its start (a snapshot of
// the document's shared values), looks at the exporter's folder once, and from that look and the
// values chooses how the bytes are made: the built-in exporters' writer, in this process, or the
// template engine in a rendering process of its own (RenderProcess), fed the template data frame
// by frame. The look, the walk of the bodies and the building of the data run on threads of
// their own, never on the thread that drives the job, and the files are written through the
// publisher's write roads; nothing is written unless the render succeeded. Driven to its end at
// once (run) or by the event loop (start); owned by whoever starts it, and its destruction ends
// the rendering process. Neither a cancel nor the destruction waits for a thread: a write under
// way goes on on its own and ends by itself, and so does the work that stages files (hasEnded).
class PublishJob : public QObject
{
    Q_OBJECT

public:
    // The document is read when the publish starts (run, start), not later.
    PublishJob(const QString &outputPath, const ElementListModel &document, QObject *parent = nullptr);
    ~PublishJob() override;

    // Tests that compare the writers with the engine turn them off for a while.
    static void setBuiltInWritersForTests(bool enabled);

    // Publishes and returns once the files are written; throws what the publish failed with.
    // The exporter's folder is waited for as long as it takes.
    void run();
    // Starts the publish and returns at once; finished tells when it has ended.
    void start();
    // Ends the publish at once: the rendering process is gone, nothing is written, and no
    // finished follows; what was staged goes once the work has stopped (ended). Once the files
    // are being written (isWriting) the write is not cut: finished follows when it ends and tells
    // what the files hold.
    void cancel();

    // How long a started publish waits for its look at the exporter's folder: past it the publish
    // ends, naming the folder (silentFolder), and the look is left to the system. A negative
    // bound waits as long as it takes, as run does.
    void setFolderAnswerBound(int milliseconds) { m_folderAnswerBound = milliseconds; }
    static constexpr int folderAnswerBound = 2000; // ms, unless set
    // How long a window lets a publish run before it shows its progress.
    static constexpr int progressDelay = 400; // ms

    // Asked on this thread after start, right before the files are written: false ends the
    // publish there as cancel does, nothing replaced. For a stop that another thread asked for
    // and this one has not heard yet (a signal).
    void setMayWrite(std::function<bool()> mayWrite) { m_mayWrite = std::move(mayWrite); }

    bool isFinished() const { return m_finished; }
    // The rendered files are being written, on a thread of the file work (FileWork).
    bool isWriting() const { return m_writing; }
    // Nothing of this publish runs any more: no thread writes, stages or removes what it staged.
    bool hasEnded() const;
    // After finished without failure: lines that name copies of earlier content that killed
    // writes of the published files left, for the user.
    const QStringList &notes() const { return m_notes; }
    // After finished without failure: the fixtures whose convex pieces leave parts of their
    // outline out, for the user.
    const QStringList &warnings() const { return m_warnings; }
    // After finished: what the publish failed with, or nothing when it wrote its files.
    std::exception_ptr failure() const { return m_failure; }
    // After a failure: the exporter's folder when it did not answer in time, else empty.
    const QString &silentFolder() const { return m_silentFolder; }

signals:
    // After each body whose data is made (done of total bodies + 1), then total + 1 of total + 1
    // once the files are written. Once the event loop drives the job, several bodies may be told
    // at once.
    void progress(int done, int total);
    // Every body's data is made, and the template renders now; the files are written after.
    void renderingStarted();
    // The render succeeded: the files are being written now.
    void writingStarted();
    // Always from the event loop, after start.
    void finished();
    // From the event loop once hasEnded holds after start (after finished, when that comes).
    void ended();

private:
    // The snapshot, the checks and the sink; false when the publish ended there.
    bool begin();
    void takeNews();
    void lookedAt(BuiltInFormats::Kind kind);
    void startEngine(std::unique_ptr<AnswerSink> sink);
    void endReading();
    // A failure while reading: the template's own failure, once known, comes first.
    void readingFailed(std::exception_ptr failure);
    void decideReadingFailure();
    void rendererFinished();
    void writeRendered(std::unique_ptr<AnswerSink> staged);
    void writingEnded();
    void conclude(std::exception_ptr failure);
    void tellIfEnded();
    void reportBodies(int done);
    // The rest of run once the look has answered.
    void runEngine(std::unique_ptr<AnswerSink> sink);
    // A sink not taken holds what was staged: it goes on a thread of the file work.
    void letGo(std::unique_ptr<AnswerSink> sink);

    QString m_outputPath;
    const ElementListModel *m_document;
    std::shared_ptr<const PublishSnapshot> m_snapshot;
    std::shared_ptr<PublishNews> m_news;
    std::unique_ptr<AnswerSink> m_sink; // until the work or the renderer takes it
    QTimer m_lookBound;
    std::function<bool()> m_mayWrite;
    int m_folderAnswerBound = folderAnswerBound;
    bool m_multiFile = false;
    bool m_driven = false; // started with start: the event loop drives
    bool m_looking = false;
    bool m_working = false; // a thread works on the bodies
    int m_lettingGo = 0;
    int m_rows = 0;
    int m_reported = 0;
    bool m_reading = false;
    std::exception_ptr m_readingFailure;
    bool m_finished = false;
    std::exception_ptr m_failure;
    QString m_silentFolder;
    std::unique_ptr<RenderProcess> m_renderer;
    std::unique_ptr<RenderBounds> m_renderBounds;
    // What the write's thread learned, read here once it has ended.
    struct WriteOutcome
    {
        std::exception_ptr failure;
        QStringList notes;
    };
    std::shared_ptr<WriteOutcome> m_writeOutcome;
    bool m_writing = false;
    bool m_endTold = false;
    QStringList m_notes;
    QStringList m_warnings;
};

#endif
