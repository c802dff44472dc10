#include "publishjob.h"

#include "answersink.h"
#include "builtinwriter.h"
#include "elementlistmodel.h"
#include "engineframes.h"
#include "error.h"
#include "exporter.h"
#include "exportertemplatefile.h"
#include "filework.h"
#include "gtranslationmanager.h"
#include "heapsettings.h"
#include "multifileoutput.h"
#include "publishsnapshot.h"
#include "publishwork.h"
#include "renderprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QPointer>

#include <atomic>
#include <new>
#include <utility>

namespace {

// The translation context of the publisher's messages; lupdate finds them as Publisher::tr.
struct Publisher
{
    Q_DECLARE_TR_FUNCTIONS(Publisher)
};

std::atomic<bool> builtInWritersEnabled{true};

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

void PublishJob::setBuiltInWritersForTests(bool enabled)
{
    builtInWritersEnabled = enabled;
}

PublishJob::PublishJob(const QString &outputPath, const ElementListModel &document, QObject *parent)
    : QObject(parent)
    , m_outputPath(outputPath)
    , m_document(&document)
    , m_news(std::make_shared<PublishNews>())
{
    m_lookBound.setSingleShot(true);
    connect(&m_lookBound, &QTimer::timeout, this, [this] {
        if (!m_looking || m_finished)
            return;
        m_silentFolder = m_snapshot->exporter->folder();
        conclude(std::make_exception_ptr(
            Error(Publisher::tr("\"%1\" does not answer.").arg(QDir::toNativeSeparators(m_silentFolder)))));
    });
}

// A write under way goes on on a thread of the file work, which owns it, and so does the work on
// the bodies; the renderer lets its reading go.
PublishJob::~PublishJob()
{
    {
        std::lock_guard<std::mutex> lock(m_news->lock);
        m_news->tell = nullptr;
        m_news->stop = true;
    }
    // What a sink removes as it goes may wait for the volume: never on the thread that drives.
    if (m_sink)
        FileWork::start([sink = std::move(m_sink)]() mutable { sink.reset(); });
}

void PublishJob::letGo(std::unique_ptr<AnswerSink> sink)
{
    if (!sink)
        return;
    ++m_lettingGo;
    FileWork::start([sink = std::move(sink)]() mutable { sink.reset(); }, this, [this] {
        --m_lettingGo;
        tellIfEnded();
    });
}

bool PublishJob::begin()
{
    const Exporter *exporter = m_document->exporter();
    if (!exporter)
        throw Error(Publisher::tr("The project has no exporter. Please choose an exporter before publishing."));
    m_multiFile = exporter->multiFileMode();
    m_snapshot = std::make_shared<const PublishSnapshot>(PublishSnapshot::of(*m_document));
    m_document = nullptr;
    // The renderer, should it be needed, gets the bounds asked for now, when the user published.
    m_renderBounds = std::make_unique<RenderBounds>(RenderBounds::ofEnvironment());
    m_rows = int(m_snapshot->bodies.size());
    m_reading = true;
    // Without a folder nothing is rendered (endReading): no output to stage into. Otherwise the
    // files are staged as the bytes arrive, so that they are never held whole.
    if (m_multiFile && !m_outputPath.isEmpty())
        m_sink = std::make_unique<MultiFileOutput>(m_outputPath);
    else if (!m_multiFile && !m_outputPath.isEmpty())
        m_sink = std::make_unique<SingleFileOutput>(m_outputPath);
    return true;
}

void PublishJob::run()
{
    m_driven = false;
    try {
        begin();
        const Exporter &exporter = *m_snapshot->exporter;
        const BuiltInFormats::Kind kind = builtInWritersEnabled
                                              ? ExporterTemplateFile::builtInKind(exporter.folder(), exporter.templateName())
                                              : BuiltInFormats::Kind::None;
        std::unique_ptr<BuiltInWriter> writer;
        if (kind != BuiltInFormats::Kind::None)
            writer = std::make_unique<BuiltInWriter>(kind, *m_snapshot);
        if (!writer || !writer->isPlain()) {
            runEngine(std::move(m_sink));
        } else {
            QByteArray answer;
            writer->write(PublishWork::outputInto(m_sink.get(), answer), nullptr,
                          [this](int written) { reportBodies(written); }, &m_warnings);
            writer.reset();
            m_reading = false;
            emit renderingStarted();
            if (m_multiFile && m_outputPath.isEmpty())
                throw Error(publishFailure(m_outputPath, Publisher::tr("no output folder given")));
            m_news->answer = std::move(answer);
            writeRendered(std::move(m_sink));
        }
    } catch (...) {
        conclude(std::current_exception());
    }
    if (m_failure)
        std::rethrow_exception(m_failure);
}

void PublishJob::runEngine(std::unique_ptr<AnswerSink> sink)
{
    startEngine(std::move(sink));
    if (m_finished)
        return;
    try {
        EngineFrames frames(*m_snapshot, m_outputPath);
        m_renderer->sendFrame(frames.globals());
        int done = 0;
        for (const BodySnapshot &body : m_snapshot->bodies) {
            m_renderer->sendFrame(frames.body(body, &m_warnings));
            reportBodies(++done);
            m_renderer->pushPending();
            if (!m_reading)
                break;
        }
        frames.release();
        if (m_reading)
            endReading();
    } catch (...) {
        readingFailed(std::current_exception());
    }
    if (!m_finished)
        m_renderer->waitForFinished();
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
    {
        std::lock_guard<std::mutex> lock(m_news->lock);
        m_news->tell = [job = QPointer<PublishJob>(this)] {
            QMetaObject::invokeMethod(job, &PublishJob::takeNews, Qt::QueuedConnection);
        };
    }
    const Exporter &exporter = *m_snapshot->exporter;
    m_looking = true;
    if (m_folderAnswerBound >= 0)
        m_lookBound.start(m_folderAnswerBound);
    PublishWork::look(m_news, exporter.folder(), exporter.templateName());
}

void PublishJob::cancel()
{
    if (m_finished || m_writing)
        return;
    m_finished = true;
    m_reading = false;
    m_looking = false;
    m_lookBound.stop();
    m_news->stop = true;
    if (m_renderer)
        m_renderer->cancel();
    if (m_sink)
        letGo(std::move(m_sink));
    tellIfEnded();
}

bool PublishJob::hasEnded() const
{
    return (m_finished || !m_driven) && !m_writing && !m_working && m_lettingGo == 0
           && !(m_renderer && m_renderer->isReading());
}

void PublishJob::tellIfEnded()
{
    if (!m_driven || m_endTold || !hasEnded())
        return;
    m_endTold = true;
    QMetaObject::invokeMethod(this, &PublishJob::ended, Qt::QueuedConnection);
}

void PublishJob::takeNews()
{
    bool looked = false;
    BuiltInFormats::Kind kind = BuiltInFormats::Kind::None;
    bool needsEngine = false;
    bool inputEnded = false;
    bool written = false;
    bool workEnded = false;
    std::unique_ptr<AnswerSink> sink;
    std::deque<QByteArray> frames;
    std::exception_ptr failure;
    QStringList warnings;
    int done = 0;
    {
        std::lock_guard<std::mutex> lock(m_news->lock);
        PublishNews &news = *m_news;
        news.told = false;
        looked = std::exchange(news.looked, false);
        kind = news.kind;
        needsEngine = std::exchange(news.needsEngine, false);
        inputEnded = std::exchange(news.inputEnded, false);
        written = std::exchange(news.written, false);
        workEnded = std::exchange(news.workEnded, false);
        sink = std::move(news.sink);
        frames.swap(news.frames);
        failure = std::exchange(news.failure, nullptr);
        warnings = news.warnings;
        done = news.bodiesDone;
    }
    if (workEnded)
        m_working = false;
    if (m_finished) {
        if (sink)
            letGo(std::move(sink));
        tellIfEnded();
        return;
    }
    if (looked && m_looking)
        lookedAt(kind);
    if (needsEngine)
        startEngine(std::move(sink));
    for (const QByteArray &frame : frames) {
        if (m_finished || !m_renderer)
            break;
        m_renderer->sendFrame(frame);
    }
    reportBodies(done);
    if (failure) {
        readingFailed(failure);
    } else if (inputEnded && !m_finished) {
        m_warnings = warnings;
        endReading();
    } else if (written && !m_finished) {
        m_warnings = warnings;
        m_reading = false;
        emit renderingStarted();
        if (m_multiFile && m_outputPath.isEmpty())
            conclude(std::make_exception_ptr(Error(publishFailure(m_outputPath, Publisher::tr("no output folder given")))));
        else
            writeRendered(std::move(sink));
    }
    if (sink)
        letGo(std::move(sink));
    tellIfEnded();
}

void PublishJob::lookedAt(BuiltInFormats::Kind kind)
{
    m_looking = false;
    m_lookBound.stop();
    if (!builtInWritersEnabled)
        kind = BuiltInFormats::Kind::None;
    m_working = true;
    PublishWork::start(m_news, m_snapshot, kind, std::move(m_sink), m_outputPath);
}

void PublishJob::startEngine(std::unique_ptr<AnswerSink> sink)
{
    const Exporter &exporter = *m_snapshot->exporter;
    m_renderer = std::make_unique<RenderProcess>();
    if (m_renderBounds)
        m_renderer->setBounds(*m_renderBounds);
    connect(m_renderer.get(), &RenderProcess::finished, this, &PublishJob::rendererFinished);
    connect(m_renderer.get(), &RenderProcess::verdictArrived, this, &PublishJob::decideReadingFailure);
    connect(m_renderer.get(), &RenderProcess::readingEnded, this, &PublishJob::tellIfEnded);
    // The renderer starts the engine and loads the template while the data is made.
    m_renderer->start({exporter.folder(), exporter.templateName(), pluginPaths(), translations()}, std::move(sink));
}

void PublishJob::reportBodies(int done)
{
    if (done <= m_reported || m_finished)
        return;
    m_reported = done;
    emit progress(done, m_rows + 1);
}

void PublishJob::endReading()
{
    m_reading = false;
    // Without a folder every name would be joined to "/" and land at the filesystem root.
    if (m_multiFile && m_outputPath.isEmpty()) {
        readingFailed(std::make_exception_ptr(Error(publishFailure(m_outputPath, Publisher::tr("no output folder given")))));
        return;
    }
    m_renderer->send(RenderProtocol::Frame::End);
    m_renderer->closeInput();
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
    // The writer's template is a shipped one, which loads: its data's failure is the first.
    if (!m_renderer) {
        conclude(failure);
        return;
    }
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
        writeRendered(m_renderer->takeSink());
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
void PublishJob::writeRendered(std::unique_ptr<AnswerSink> staged)
{
    // A stop asked for before this point, and not heard yet, ends the publish as cancel does.
    if (m_driven && m_mayWrite && !m_mayWrite()) {
        m_finished = true;
        letGo(std::move(staged));
        tellIfEnded();
        return;
    }
    std::unique_ptr<RenderedWrite> write;
    try {
        // The files are staged already, as the bytes arrived: the write takes them over and
        // ends the last of them.
        if (staged) {
            write = std::make_unique<RenderedWrite>(std::move(staged));
        } else {
            const QByteArray &bytes = m_renderer ? m_renderer->outcome().bytes : m_news->answer;
            write = std::make_unique<RenderedWrite>(m_outputPath, bytes, m_multiFile);
        }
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
    m_looking = false;
    m_lookBound.stop();
    m_news->stop = true;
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
    if (m_sink) {
        if (m_driven)
            letGo(std::move(m_sink));
        else
            m_sink.reset();
    }
    // Always from the event loop, so that whoever hears it may delete the job.
    if (m_driven)
        QMetaObject::invokeMethod(this, &PublishJob::finished, Qt::QueuedConnection);
    tellIfEnded();
}
