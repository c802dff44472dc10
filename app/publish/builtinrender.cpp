#include "builtinrender.h"

#include "answersink.h"
#include "filework.h"
#include "enginerender.h"
#include "error.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <utility>

namespace {

// The translation context of the publisher's messages; lupdate finds them as Publisher::tr.
struct Publisher
{
    Q_DECLARE_TR_FUNCTIONS(Publisher)
};

std::atomic<bool> builtInWritersEnabled{true};

} // namespace

struct BuiltInRender::Shared
{
    using Item = BuiltInRender::Item;
    enum class State { Writing, Written, Failed };

    std::mutex lock;
    std::condition_variable changed;
    // To the thread.
    std::deque<Item> items;
    bool ended = false;
    std::atomic<bool> stop{false};
    // Both ways: the sink goes to the thread when it starts, and comes back once all is written.
    std::unique_ptr<AnswerSink> sink;
    // From the thread.
    State state = State::Writing;
    QByteArray answer; // the published bytes, without a sink
    QString failure;
    int news = 0;
    bool threadEnded = false; // the thread is gone, and the sink it destroyed with it
    // Where the news goes; cut before the render goes.
    BuiltInRender *to = nullptr;

    // Under the lock.
    void tell(State now)
    {
        state = now;
        ++news;
        changed.notify_all();
        if (to)
            QMetaObject::invokeMethod(to, &BuiltInRender::takeNews, Qt::QueuedConnection);
    }
};

namespace {

using Shared = BuiltInRender::Shared;

// The thread's work: owns the sink until it hands it back, and destroys it where it stops.
void write(const std::shared_ptr<Shared> &shared, BuiltInWriter::Kind kind, const QStringList &names,
           std::unique_ptr<AnswerSink> sink)
{
    BuiltInWriter writer(kind, names);
    std::deque<Shared::Item> items;
    QByteArray bytes;
    bytes.reserve(RenderProtocol::partSize + RenderProtocol::partSize / 4);
    QByteArray answer;
    const auto deliver = [&] {
        if (sink)
            sink->take(bytes);
        else
            answer.append(bytes);
        bytes.resize(0);
    };
    const auto fail = [&shared](const QString &why) {
        std::lock_guard<std::mutex> lock(shared->lock);
        shared->failure = why;
        shared->tell(Shared::State::Failed);
    };
    try {
        for (;;) {
            bool ended = false;
            {
                std::unique_lock<std::mutex> lock(shared->lock);
                shared->changed.wait(lock, [&] { return shared->stop || shared->ended || !shared->items.empty(); });
                if (shared->stop)
                    return;
                items.swap(shared->items);
                ended = shared->ended;
            }
            for (Shared::Item &item : items) {
                if (shared->stop)
                    return;
                const bool ok = item.globals ? writer.begin(item.map, bytes) : writer.body(item.map, bytes);
                item.map = QVariantMap();
                if (!ok) {
                    fail(Publisher::tr("a value of the project cannot be written"));
                    return;
                }
                if (bytes.size() >= RenderProtocol::partSize)
                    deliver();
            }
            items.clear();
            if (ended)
                break;
        }
        writer.end(bytes);
        if (shared->stop)
            return;
        deliver();
    } catch (const std::bad_alloc &) {
        fail(Publisher::tr("there is not enough memory"));
        return;
    }
    std::lock_guard<std::mutex> lock(shared->lock);
    // A cancel takes what was handed back under this lock: after one, the sink goes here.
    if (shared->stop)
        return;
    shared->sink = std::move(sink);
    shared->answer = std::move(answer);
    shared->tell(Shared::State::Written);
}

} // namespace

void PublishRender::setBuiltInWritersForTests(bool enabled)
{
    builtInWritersEnabled = enabled;
}

// The folder is looked at here, where the renderer used to be started (a start that waits for the
// system to load the renderer): one small file read, and no process for a built-in exporter.
std::unique_ptr<PublishRender> PublishRender::make(const RenderProtocol::Setup &setup, const QString &outputPath,
                                                   const ElementListModel &document)
{
    if (builtInWritersEnabled) {
        const BuiltInWriter::Kind kind = BuiltInWriter::kindOfFolder(setup.exporterFolder, setup.templateName);
        if (kind != BuiltInWriter::Kind::None) {
            BuiltInWriter::Plan plan = BuiltInWriter::plan(document);
            if (plan.kinds & int(kind))
                return std::make_unique<BuiltInRender>(setup, outputPath, kind, std::move(plan.names));
        }
    }
    return std::make_unique<EngineRender>(setup, outputPath);
}

BuiltInRender::BuiltInRender(const RenderProtocol::Setup &setup, const QString &outputPath, BuiltInWriter::Kind kind,
                             QStringList names)
    : m_setup(setup)
    , m_outputPath(outputPath)
    , m_kind(kind)
    , m_names(std::move(names))
    , m_shared(std::make_shared<Shared>())
{
}

BuiltInRender::~BuiltInRender()
{
    {
        std::lock_guard<std::mutex> lock(m_shared->lock);
        m_shared->to = nullptr;
        m_shared->stop = true;
        m_shared->changed.notify_all();
        if (m_shared->sink && !m_sink)
            m_sink = std::move(m_shared->sink);
    }
    letSinkGo();
}

void BuiltInRender::start(std::unique_ptr<AnswerSink> sink)
{
    m_sink = std::move(sink);
}

void BuiltInRender::startWriting(const QVariantMap &globals)
{
    {
        std::lock_guard<std::mutex> lock(m_shared->lock);
        m_shared->to = this;
        m_shared->sink = std::move(m_sink);
        m_shared->items.push_back({globals, true});
    }
    m_writing = true;
    m_threadRunning = true;
    FileWork::start([shared = m_shared, kind = m_kind, names = std::move(m_names)]() mutable {
        std::unique_ptr<AnswerSink> sink;
        {
            std::lock_guard<std::mutex> lock(shared->lock);
            sink = std::move(shared->sink);
        }
        write(shared, kind, names, std::move(sink));
        std::lock_guard<std::mutex> lock(shared->lock);
        shared->threadEnded = true;
        ++shared->news;
        shared->changed.notify_all();
        if (shared->to)
            QMetaObject::invokeMethod(shared->to, &BuiltInRender::takeNews, Qt::QueuedConnection);
    });
}

void BuiltInRender::sendGlobals(const QVariantMap &globals)
{
    if (m_engine) {
        m_engine->sendGlobals(globals);
        return;
    }
    if (isFinished() || m_writing)
        return;
    // Bit names that are no list, or another value the writer does not know: the engine renders,
    // before a byte is written.
    if (!BuiltInWriter::plainGlobals(m_kind, globals)) {
        std::deque<Item> items;
        items.push_back({globals, true});
        handOver(std::move(m_sink), std::move(items), false);
        return;
    }
    startWriting(globals);
}

void BuiltInRender::sendBody(const QVariantMap &body)
{
    if (m_engine) {
        m_engine->sendBody(body);
        return;
    }
    if (isFinished() || !m_writing)
        return;
    std::lock_guard<std::mutex> lock(m_shared->lock);
    m_shared->items.push_back({body, false});
    m_shared->changed.notify_all();
}

void BuiltInRender::endInput()
{
    if (m_engine) {
        m_engine->endInput();
        return;
    }
    if (!m_writing)
        return;
    std::lock_guard<std::mutex> lock(m_shared->lock);
    m_shared->ended = true;
    m_shared->changed.notify_all();
}

void BuiltInRender::pushPending()
{
    if (m_engine)
        m_engine->pushPending();
    else
        takeNews();
}

void BuiltInRender::cancel()
{
    if (m_engine) {
        m_engine->cancel();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_shared->lock);
        m_shared->stop = true;
        m_shared->changed.notify_all();
        if (m_shared->sink && !m_sink)
            m_sink = std::move(m_shared->sink);
    }
    // A sink the thread never took, or one not taken once all was written, holds what was
    // staged: it goes on a thread of its own.
    letSinkGo();
    conclude({Outcome::Kind::Cancelled, {}, {}});
}

std::unique_ptr<AnswerSink> BuiltInRender::takeSink()
{
    if (m_engine)
        return m_engine->takeSink();
    if (!isFinished())
        return {};
    return std::move(m_sink);
}

bool BuiltInRender::isReading() const
{
    return m_threadRunning || m_lettingGo > 0 || (m_engine && m_engine->isReading());
}

// The template is a shipped one: it loads.
bool BuiltInRender::hasLoaded() const
{
    return true;
}

bool BuiltInRender::hasVerdict() const
{
    return true;
}

bool BuiltInRender::isFinished() const
{
    return m_engine ? m_engine->isFinished() : m_outcome.kind != Outcome::Kind::Pending;
}

const BuiltInRender::Outcome &BuiltInRender::outcome() const
{
    return m_engine ? m_engine->outcome() : m_outcome;
}

template<typename Done>
void BuiltInRender::waitFor(Done done)
{
    for (;;) {
        takeNews();
        if (m_engine || done() || !m_writing)
            return;
        std::unique_lock<std::mutex> lock(m_shared->lock);
        m_shared->changed.wait(lock, [this] { return m_shared->news != m_seenNews; });
    }
}

void BuiltInRender::waitForVerdict()
{
    if (m_engine)
        m_engine->waitForVerdict();
}

void BuiltInRender::waitForFinished()
{
    waitFor([this] { return isFinished(); });
    if (m_engine)
        m_engine->waitForFinished();
}

void BuiltInRender::takeNews()
{
    Shared::State state;
    QString failure;
    bool threadEnded = false;
    {
        std::lock_guard<std::mutex> lock(m_shared->lock);
        m_seenNews = m_shared->news;
        state = m_shared->state;
        threadEnded = m_shared->threadEnded;
        if (state == Shared::State::Written && !isFinished() && !m_engine) {
            m_sink = std::move(m_shared->sink);
            m_outcome.bytes = std::move(m_shared->answer);
        }
        failure = m_shared->failure;
    }
    if (threadEnded && m_threadRunning) {
        m_threadRunning = false;
        if (!isReading())
            emit readingEnded();
    }
    if (m_engine || isFinished())
        return;
    switch (state) {
    case Shared::State::Writing:
        return;
    case Shared::State::Written:
        conclude({Outcome::Kind::Rendered, std::move(m_outcome.bytes), {}});
        return;
    case Shared::State::Failed:
        conclude({Outcome::Kind::Stopped, {}, Publisher::tr("Failed to write %1: %2").arg(m_outputPath, failure)});
        return;
    }
}

void BuiltInRender::handOver(std::unique_ptr<AnswerSink> sink, std::deque<Item> items, bool ended)
{
    m_engine = std::make_unique<EngineRender>(m_setup, m_outputPath);
    connect(m_engine.get(), &PublishRender::finished, this, &PublishRender::finished);
    connect(m_engine.get(), &PublishRender::verdictArrived, this, &PublishRender::verdictArrived);
    connect(m_engine.get(), &PublishRender::readingEnded, this, [this] {
        if (!isReading())
            emit readingEnded();
    });
    m_engine->start(std::move(sink));
    // The frames of the values received so far; one that cannot go ends the render as the
    // engine's would.
    try {
        for (const Item &item : items) {
            if (item.globals)
                m_engine->sendGlobals(item.map);
            else
                m_engine->sendBody(item.map);
        }
        if (ended)
            m_engine->endInput();
    } catch (const Error &error) {
        m_engine->cancel();
        std::unique_ptr<EngineRender> engine = std::move(m_engine);
        engine->disconnect(this);
        // The engine's own reading still goes on its thread; it ends with the engine.
        engine.release()->deleteLater();
        conclude({Outcome::Kind::Stopped, {}, error.text()});
    }
}

void BuiltInRender::conclude(Outcome outcome)
{
    if (m_outcome.kind != Outcome::Kind::Pending)
        return;
    m_outcome = std::move(outcome);
    emit finished();
}

void BuiltInRender::letSinkGo()
{
    if (!m_sink)
        return;
    ++m_lettingGo;
    FileWork::start([sink = std::move(m_sink)]() mutable { sink.reset(); }, this, [this] { readingGone(); });
}

void BuiltInRender::readingGone()
{
    if (--m_lettingGo == 0 && !isReading())
        emit readingEnded();
}
