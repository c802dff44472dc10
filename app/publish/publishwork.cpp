/*
 * Runs the work of one publish away from the thread that drives it and reports through a shared
 * PublishNews. A look finds the built-in kind of an exporter's folder. The body work then either
 * lets the built-in writer put its bytes into the sink, or hands the sink back first and makes the
 * engine's frames. Results are stored and posted under the news's lock, while the slow work
 * between them runs without it. A stopped or failed run sets neither inputEnded nor written, so
 * partial output cannot pass for a whole one.
 */
#include "publishwork.h"

#include "builtinwriter.h"
#include "engineframes.h"
#include "exportertemplatefile.h"
#include "filelook.h"
#include "filework.h"
#include "publishsnapshot.h"
#include "renderprotocol.h"

#include <QRunnable>
#include <QThreadPool>

#include <new>

// The caller holds the lock, as told and tell are plain members. tell also runs under it, so it
// must not lock the news again: std::mutex is not recursive. With tell empty the news is stored
// but nobody is called.
void PublishNews::post()
{
    if (told || !tell)
        return;
    told = true;
    tell();
}

namespace {

// Takes the lock itself, so a caller must not hold it.
void fail(PublishNews &news, std::exception_ptr failure)
{
    std::lock_guard<std::mutex> lock(news.lock);
    news.failure = failure;
    news.post();
}

// The engine's frames, one body after the other, each handed over as it is made.
void makeFrames(PublishNews &news, const PublishSnapshot &document, const QString &outputPath)
{
    EngineFrames frames(document, outputPath);
    QStringList warnings;
    try {
        QByteArray globals = frames.globals();
        {
            std::lock_guard<std::mutex> lock(news.lock);
            news.frames.push_back(std::move(globals));
            news.post();
        }
        int done = 0;
        for (const BodySnapshot &body : document.bodies) {
            // Looked at before each body, so a stop waits for one body at most.
            if (news.stop)
                return;
            // Made before the lock is taken, so that the driving thread can take news meanwhile.
            QByteArray frame = frames.body(body, &warnings);
            std::lock_guard<std::mutex> lock(news.lock);
            news.frames.push_back(std::move(frame));
            // Counts bodies, not frames: after two bodies three frames were pushed, the globals
            // being the first.
            news.bodiesDone = ++done;
            news.post();
        }
    } catch (...) {
        // Unwinding has released any lock taken in the try block, so fail can take it again.
        fail(news, std::current_exception());
        return;
    }
    std::lock_guard<std::mutex> lock(news.lock);
    news.warnings = warnings;
    news.inputEnded = true;
    news.post();
}

// The built-in writer's publish: the sink is this thread's until it is handed back written, and
// goes with the thread otherwise.
void write(PublishNews &news, const PublishSnapshot &document, BuiltInWriter &writer, std::unique_ptr<AnswerSink> sink)
{
    QStringList warnings;
    QByteArray answer;
    // The output borrows the sink and answer, which both outlive the write below.
    const BuiltInWriter::Output output = PublishWork::outputInto(sink.get(), answer);
    const auto bodyWritten = [&news](int written) {
        std::lock_guard<std::mutex> lock(news.lock);
        news.bodiesDone = written;
        news.post();
    };
    try {
        if (!writer.write(output, &news.stop, bodyWritten, &warnings))
            return;
    } catch (...) {
        fail(news, std::current_exception());
        return;
    }
    Q_UNUSED(document);
    std::lock_guard<std::mutex> lock(news.lock);
    // A stop takes nothing back: the sink goes here, with what it staged.
    if (news.stop)
        return;
    news.sink = std::move(sink);
    news.answer = std::move(answer);
    news.warnings = warnings;
    news.written = true;
    news.post();
}

// Shares ownership of the news, so a look that returns late still has somewhere to write.
class LookJob : public QRunnable
{
public:
    LookJob(std::shared_ptr<PublishNews> news, QString folder, QString templateName)
        : m_news(std::move(news))
        , m_folder(std::move(folder))
        , m_templateName(std::move(templateName))
    {
    }
    void run() override
    {
        // Looked up without the lock: a slow folder must not block others who need the news.
        const BuiltInFormats::Kind kind = ExporterTemplateFile::builtInKind(m_folder, m_templateName);
        std::lock_guard<std::mutex> lock(m_news->lock);
        m_news->kind = kind;
        m_news->looked = true;
        m_news->post();
    }

private:
    std::shared_ptr<PublishNews> m_news;
    QString m_folder;
    QString m_templateName;
};

} // namespace

namespace PublishWork {

BuiltInWriter::Output outputInto(AnswerSink *sink, QByteArray &answer)
{
    BuiltInWriter::Output output;
    output.pieceSize = RenderProtocol::partSize;
    if (sink) {
        output.deliver = [sink](QByteArrayView piece) { sink->take(piece); };
        output.beginFile = [sink](const QString &name) { sink->beginFile(name); };
    } else {
        // Without an output to stage into: the bytes of one file are the answer; files of a
        // folder that was not given go nowhere, and the publish fails for it.
        output.deliver = [&answer](QByteArrayView piece) { answer.append(piece); };
        // Each file drops the one before: after files of 10 and 4 bytes, answer holds 4.
        output.beginFile = [&answer](const QString &) { answer.clear(); };
    }
    return output;
}

void look(const std::shared_ptr<PublishNews> &news, const QString &folder, const QString &templateName)
{
    FileLook::pool().start(new LookJob(news, folder, templateName));
}

void start(const std::shared_ptr<PublishNews> &news, const std::shared_ptr<const PublishSnapshot> &document,
           BuiltInFormats::Kind kind, std::unique_ptr<AnswerSink> sink, const QString &outputPath)
{
    // The lambda owns the sink and is mutable so that it can move it on.
    FileWork::start([news, document, kind, sink = std::move(sink), outputPath]() mutable {
        try {
            bool engine = kind == BuiltInFormats::Kind::None;
            if (!engine) {
                BuiltInWriter writer(kind, *document);
                engine = !writer.isPlain();
                if (!engine)
                    write(*news, *document, writer, std::move(sink));
            }
            if (engine) {
                {
                    std::lock_guard<std::mutex> lock(news->lock);
                    // Handed back before the frames are made, so the driver need not wait for them
                    // to get it.
                    news->sink = std::move(sink);
                    news->needsEngine = true;
                    news->post();
                }
                makeFrames(*news, *document, outputPath);
            }
        } catch (const std::bad_alloc &) {
            // Reached when memory runs out outside the try blocks of write and makeFrames, as
            // while a writer is set up.
            fail(*news, std::current_exception());
        }
        // What the work held goes here, before its end is told.
        sink.reset();
        std::lock_guard<std::mutex> lock(news->lock);
        news->workEnded = true;
        news->post();
    });
}

} // namespace PublishWork
