#ifndef PUBLISHJOB_H
#define PUBLISHJOB_H

#include "pointmaptable.h"
#include "publishedpieces.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>

class ElementListModel;
class PublishRender;

// One publish of a document: builds the template data body by body, hands it to the render of
// the exporter's template (PublishRender: a rendering process of the template engine, or the
// built-in exporters' writer), and writes the bytes that come back through the publisher's write
// roads, one call per mode. The template engine never runs in this process, and nothing is
// written unless the render succeeded. Driven to its end at once (run)
// or by the event loop (start); owned by whoever starts it, and its destruction ends the
// rendering process. Neither a cancel nor the destruction waits for a thread: a write under way
// goes on on its own and ends by itself, and so does a reading that stages files (hasEnded).
class PublishJob : public QObject
{
    Q_OBJECT

public:
    // The document must outlive the job, or the job be cancelled first.
    PublishJob(const QString &outputPath, const ElementListModel &document, QObject *parent = nullptr);
    ~PublishJob() override;

    // Hears of each polygon fixture's convex pieces as they are made.
    void setPiecesObserver(const PublishedPiecesObserver &observer) { m_piecesMade = observer; }

    // Publishes and returns once the files are written; throws what the publish failed with.
    void run();
    // Starts the publish; finished tells when it has ended. The first part of the reading runs
    // before start returns, up to firstReading; the rest runs between events.
    void start();
    // Ends the publish at once: the rendering process is gone, nothing is written, and no
    // finished follows; what was staged goes once the reading has stopped (ended). Once the
    // files are being written (isWriting) the write is not cut: finished follows when it ends
    // and tells what the files hold.
    void cancel();

    // Until start returns nothing can change the document; a longer reading goes on behind the
    // progress window, which a window shows after this long.
    static constexpr int firstReading = 400; // ms

    bool isFinished() const { return m_finished; }
    // The rendered files are being written, on a thread of the file work (FileWork).
    bool isWriting() const { return m_writing; }
    // Nothing of this publish runs any more: no thread writes, stages or removes what it staged.
    bool hasEnded() const;
    // After finished without failure: lines that name copies of earlier content that killed
    // writes of the published files left, for the user.
    const QStringList &notes() const { return m_notes; }
    // After finished: what the publish failed with, or nothing when it wrote its files.
    std::exception_ptr failure() const { return m_failure; }

signals:
    // After each body whose data is ready (done of total bodies + 1), then total + 1 of total + 1
    // once the files are written.
    void progress(int done, int total);
    // The publish goes on reading the document between events: whatever could change the
    // document must be held off until finished.
    void readingPauses();
    // Every body's data is with the renderer, which renders now; the files are written after.
    void renderingStarted();
    // The render succeeded: the files are being written now.
    void writingStarted();
    // Always from the event loop, after start.
    void finished();
    // From the event loop once hasEnded holds after start (after finished, when that comes).
    void ended();

private:
    void begin();
    // Reads bodies until all are sent or the time is up; true once all are sent.
    bool readFor(int milliseconds);
    void readOnLater();
    void sendBody(int row);
    void endReading();
    // A failure while reading: the template's own failure, once known, comes first.
    void readingFailed(std::exception_ptr failure);
    void decideReadingFailure();
    void rendererFinished();
    void writeRendered();
    void writingEnded();
    void conclude(std::exception_ptr failure);
    void tellIfEnded();

    QString m_outputPath;
    const ElementListModel &m_document;
    PublishedPiecesObserver m_piecesMade;
    PointMapTable m_points;
    bool m_multiFile = false;
    bool m_driven = false; // started with start: the event loop drives
    int m_rows = 0;
    int m_row = 0;
    bool m_reading = false;
    std::exception_ptr m_readingFailure;
    bool m_finished = false;
    std::exception_ptr m_failure;
    std::unique_ptr<PublishRender> m_renderer;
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
};

#endif
