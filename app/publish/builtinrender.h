#ifndef BUILTINRENDER_H
#define BUILTINRENDER_H

#include "builtinwriter.h"
#include "publishrender.h"

#include <deque>
#include <memory>

class EngineRender;

// The render of a publish by a built-in writer, for an exporter whose template is a shipped one
// and whose body and fixture values are plain (PublishRender::make): in this process, on a thread
// of its own, it writes the published bytes into the answer sink as the bodies arrive, in pieces
// no larger than the renderer's. Where the root map holds a value the writer does not know, the
// render is handed over, before anything is written, to the template engine (EngineRender), and
// goes on there. Owned by the publish; a cancel or the destruction tells the thread to stop,
// which it does after the sink's current call, and never waits for it: the thread owns the sink
// until it has written all, and destroys it when stopped.
class BuiltInRender : public PublishRender
{
    Q_OBJECT

public:
    BuiltInRender(const RenderProtocol::Setup &setup, const QString &outputPath, BuiltInWriter::Kind kind,
                  QStringList names);
    ~BuiltInRender() override;

    void start(std::unique_ptr<AnswerSink> sink) override;
    void sendGlobals(const QVariantMap &globals) override;
    void sendBody(const QVariantMap &body) override;
    void endInput() override;
    void pushPending() override;
    void cancel() override;
    std::unique_ptr<AnswerSink> takeSink() override;
    bool isReading() const override;
    bool hasLoaded() const override;
    bool hasVerdict() const override;
    bool isFinished() const override;
    const Outcome &outcome() const override;
    void waitForVerdict() override;
    void waitForFinished() override;

    struct Item
    {
        QVariantMap map;
        bool globals = false;
    };
    struct Shared;
    // What the thread has done since the last look.
    void takeNews();

private:
    void startWriting(const QVariantMap &globals);
    void handOver(std::unique_ptr<AnswerSink> sink, std::deque<Item> items, bool ended);
    void conclude(Outcome outcome);
    // A sink handed back and not taken goes on a thread of its own.
    void letSinkGo();
    void readingGone();
    template<typename Done>
    void waitFor(Done done);

    RenderProtocol::Setup m_setup;
    QString m_outputPath;
    BuiltInWriter::Kind m_kind;
    QStringList m_names; // the thread's once it starts
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<EngineRender> m_engine;
    std::unique_ptr<AnswerSink> m_sink; // until the thread starts, and once it has written all
    bool m_writing = false;             // the thread writes
    bool m_threadRunning = false;
    int m_seenNews = 0;
    int m_lettingGo = 0;
    Outcome m_outcome;
};

#endif
