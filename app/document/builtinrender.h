#ifndef BUILTINRENDER_H
#define BUILTINRENDER_H

#include "builtinwriter.h"
#include "publishrender.h"

#include <memory>

class EngineRender;

// The render of a publish by the built-in writers, in this process and on a thread of its own:
// the thread first looks at the exporter's folder (BuiltInWriter::kindOfFolder); where the
// template is a shipped one and every value it reaches is plain, it writes the published bytes
// into the answer sink as the bodies arrive, in pieces no larger than the renderer's. Otherwise
// the render is handed over, before anything is written, to the template engine (EngineRender)
// with the data received so far, and goes on there. Owned by the publish; a cancel or the
// destruction tells the thread to stop, which it does after the sink's current call, and never
// waits for it: the thread owns the sink until it has written all, and destroys it when stopped.
class BuiltInRender : public PublishRender
{
    Q_OBJECT

public:
    BuiltInRender(const RenderProtocol::Setup &setup, const QString &outputPath, BuiltInWriter::Plan plan);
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

    // Whether the engine renders this publish after all: known once hasVerdict holds.
    bool handedOver() const { return m_engine != nullptr; }

    struct Shared;
    // What the thread has done since the last look.
    void takeNews();

private:
    void send(const QVariantMap &map, bool globals);
    void handOver();
    void conclude(Outcome outcome);
    // A sink handed back and not taken goes on a thread of its own.
    void letSinkGo();
    void readingGone();
    template<typename Done>
    void waitFor(Done done);

    RenderProtocol::Setup m_setup;
    QString m_outputPath;
    BuiltInWriter::Plan m_plan;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<EngineRender> m_engine;
    std::unique_ptr<AnswerSink> m_sink; // handed back by the thread once it has written all
    bool m_loaded = false;
    bool m_threadRunning = false;
    int m_seenNews = 0;
    int m_lettingGo = 0;
    Outcome m_outcome;
};

#endif
