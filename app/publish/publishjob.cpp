#include "publishjob.h"

#include "filework.h"
#include "element.h"
#include "elementlistmodel.h"
#include "error.h"
#include "exporter.h"
#include "gtranslationmanager.h"
#include "heapsettings.h"
#include "multifileoutput.h"
#include "publisher.h"
#include "publishrender.h"
#include "templatedata.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QTimer>

#include <new>

namespace {

// The translation context of the publisher's messages; lupdate finds them as Publisher::tr.
struct Publisher
{
    Q_DECLARE_TR_FUNCTIONS(Publisher)
};

// How long the reading runs between events once the event loop drives it.
constexpr int readingSlice = 20; // ms


QString publishFailure(const QString &outputPath, const QString &reason)
{
    return Publisher::tr("Failed to write %1: %2").arg(outputPath, reason);
}

QStringList pluginPaths()
{
    const QString applicationFolder = QCoreApplication::applicationDirPath();
    return {applicationFolder + QStringLiteral("/../PlugIns"),
            applicationFolder + QStringLiteral("/import/grantlee-build/install/lib")};
}

// The renderer's messages in the program's language: Qt's, the framework's and the application's.
QList<QByteArray> translations()
{
    QList<QByteArray> compiled;
    for (const QString &path : GTranslationManager::instance()->translationFiles()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            compiled.append(file.readAll());
    }
    return compiled;
}

} // namespace

PublishJob::PublishJob(const QString &outputPath, const ElementListModel &document, QObject *parent)
    : QObject(parent)
    , m_outputPath(outputPath)
    , m_document(document)
{
}

// A write under way goes on on a thread of the file work, which owns it; the renderer lets its
// reading go.
PublishJob::~PublishJob() = default;

void PublishJob::run()
{
    m_driven = false;
    begin();
    readFor(-1);
    if (!m_finished)
        m_renderer->waitForFinished();
    if (m_failure)
        std::rethrow_exception(m_failure);
}

void PublishJob::start()
{
    m_driven = true;
    try {
        begin();
    } catch (...) {
        conclude(std::current_exception());
        return;
    }
    if (!readFor(firstReading)) {
        emit readingPauses();
        readOnLater();
    }
}

void PublishJob::cancel()
{
    if (m_finished || m_writing)
        return;
    m_finished = true;
    m_reading = false;
    if (m_renderer)
        m_renderer->cancel();
    tellIfEnded();
}

bool PublishJob::hasEnded() const
{
    return (m_finished || !m_driven) && !m_writing && !(m_renderer && m_renderer->isReading());
}

void PublishJob::tellIfEnded()
{
    if (!m_driven || m_endTold || !hasEnded())
        return;
    m_endTold = true;
    QMetaObject::invokeMethod(this, &PublishJob::ended, Qt::QueuedConnection);
}

void PublishJob::begin()
{
    const Exporter *exporter = m_document.exporter();
    if (!exporter)
        throw Error(Publisher::tr("The project has no exporter. Please choose an exporter before publishing."));
    m_multiFile = exporter->multiFileMode();
    m_rows = m_document.rowCount();
    m_row = 0;
    m_reading = true;
    m_renderer = PublishRender::make({exporter->folder(), exporter->templateName(), pluginPaths(), translations()},
                                     m_outputPath, m_document);
    // Without a folder nothing is rendered (endReading): no output to stage into. Otherwise the
    // files are staged as the answer arrives, so that the answer is never held whole.
    std::unique_ptr<AnswerSink> sink;
    if (m_multiFile && !m_outputPath.isEmpty())
        sink = std::make_unique<MultiFileOutput>(m_outputPath);
    else if (!m_multiFile && !m_outputPath.isEmpty())
        sink = std::make_unique<SingleFileOutput>(m_outputPath);
    connect(m_renderer.get(), &PublishRender::finished, this, &PublishJob::rendererFinished);
    connect(m_renderer.get(), &PublishRender::verdictArrived, this, &PublishJob::decideReadingFailure);
    connect(m_renderer.get(), &PublishRender::readingEnded, this, &PublishJob::tellIfEnded);
    m_renderer->start(std::move(sink));
    if (m_finished)
        return;
    try {
        m_renderer->sendGlobals(buildGlobalData(m_document));
    } catch (...) {
        readingFailed(std::current_exception());
    }
}

bool PublishJob::readFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    try {
        while (m_reading && m_row < m_rows) {
            sendBody(m_row);
            ++m_row;
            emit progress(m_row, m_rows + 1);
            if (!m_driven)
                m_renderer->pushPending();
            if (milliseconds >= 0 && timer.elapsed() >= milliseconds && m_row < m_rows)
                return false;
        }
        if (m_reading)
            endReading();
    } catch (...) {
        readingFailed(std::current_exception());
    }
    return true;
}

void PublishJob::readOnLater()
{
    QTimer::singleShot(0, this, [this] {
        if (m_reading && !readFor(readingSlice))
            readOnLater();
    });
}

void PublishJob::sendBody(int row)
{
    if (const Element *body = m_document.elementAt(row))
        m_renderer->sendBody(buildBodyData(*body, m_piecesMade, m_points));
}

void PublishJob::endReading()
{
    m_reading = false;
    // Without a folder every name would be joined to "/" and land at the filesystem root.
    if (m_multiFile && m_outputPath.isEmpty())
        throw Error(publishFailure(m_outputPath, Publisher::tr("no output folder given")));
    m_renderer->endInput();
    // The shared point maps and the frames sent are done with while the renderer renders.
    m_points = PointMapTable();
    // A publish without an event loop (the command line) is the program's one job: what its
    // reading freed goes back to the system. The window keeps it for its next decomposition.
    if (!m_driven)
        HeapSettings::giveBackFreed();
    emit renderingStarted();
}

void PublishJob::readingFailed(std::exception_ptr failure)
{
    m_reading = false;
    m_readingFailure = failure;
    if (!m_driven)
        m_renderer->waitForVerdict();
    decideReadingFailure();
}

void PublishJob::decideReadingFailure()
{
    if (!m_readingFailure || m_finished || !m_renderer->hasVerdict())
        return;
    // A template that does not load is the first thing wrong, as it is the first thing done.
    if (m_renderer->hasLoaded()) {
        conclude(m_readingFailure);
        return;
    }
    if (!m_driven)
        m_renderer->waitForFinished();
    if (m_renderer->isFinished())
        rendererFinished();
}

void PublishJob::rendererFinished()
{
    if (m_finished)
        return;
    const RenderProcess::Outcome &outcome = m_renderer->outcome();
    if (m_readingFailure && m_renderer->hasLoaded()) {
        conclude(m_readingFailure);
        return;
    }
    m_reading = false;
    switch (outcome.kind) {
    case RenderProcess::Outcome::Kind::Rendered:
        writeRendered();
        return;
    case RenderProcess::Outcome::Kind::Refused:
        conclude(std::make_exception_ptr(Error(publishFailure(m_outputPath, outcome.text))));
        return;
    default:
        conclude(std::make_exception_ptr(Error(outcome.text)));
        return;
    }
}

// Once the event loop drives the job, the files are written on a thread of the file work, so
// that the window stays free while the system flushes, renames and removes (each of which may
// block for long on a busy volume); the thread owns the write and ends it there, and the job
// hears of the end between events. At once otherwise.
void PublishJob::writeRendered()
{
    std::unique_ptr<RenderedWrite> write;
    try {
        // The files are staged already, as the answer arrived: the write takes them over and
        // ends the last of them.
        if (std::unique_ptr<AnswerSink> sink = m_renderer->takeSink())
            write = std::make_unique<RenderedWrite>(std::move(sink));
        else
            write = std::make_unique<RenderedWrite>(m_outputPath, m_renderer->outcome().bytes, false);
    } catch (...) {
        conclude(std::current_exception());
        return;
    }
    if (!m_driven) {
        try {
            write->write();
        } catch (...) {
            conclude(std::current_exception());
            return;
        }
        m_notes = write->notes();
        emit progress(m_rows + 1, m_rows + 1);
        conclude(nullptr);
        return;
    }
    m_writing = true;
    m_writeOutcome = std::make_shared<WriteOutcome>();
    emit writingStarted();
    FileWork::start([write = std::move(write), outcome = m_writeOutcome]() mutable {
        try {
            write->write();
            outcome->notes = write->notes();
        } catch (...) {
            outcome->failure = std::current_exception();
        }
        write.reset();
    }, this, [this] { writingEnded(); });
}

void PublishJob::writingEnded()
{
    m_writing = false;
    const std::shared_ptr<WriteOutcome> outcome = std::move(m_writeOutcome);
    if (outcome->failure) {
        conclude(outcome->failure);
    } else {
        m_notes = outcome->notes;
        emit progress(m_rows + 1, m_rows + 1);
        conclude(nullptr);
    }
    tellIfEnded();
}

void PublishJob::conclude(std::exception_ptr failure)
{
    if (m_finished)
        return;
    m_finished = true;
    m_reading = false;
    // A large project or template data can exhaust memory here as well; the files already in
    // place are only replaced once everything is written.
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const std::bad_alloc &) {
        failure = std::make_exception_ptr(OutOfMemoryError(m_outputPath));
    } catch (...) {
    }
    m_failure = failure;
    // What was staged and not written goes with the reading, on its own thread.
    if (m_renderer)
        m_renderer->cancel();
    // Always from the event loop, so that whoever hears it may delete the job.
    if (m_driven)
        QMetaObject::invokeMethod(this, &PublishJob::finished, Qt::QueuedConnection);
    tellIfEnded();
}
