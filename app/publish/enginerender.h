#ifndef ENGINERENDER_H
#define ENGINERENDER_H

#include "publishrender.h"
#include "renderprocess.h"

// The template engine's render of a publish: the template data goes to the rendering process
// (RenderProcess) as the frames of RenderProtocol. Owned by the publish, or by the built-in
// render that handed a template over to the engine.
class EngineRender : public PublishRender
{
    Q_OBJECT

public:
    EngineRender(const RenderProtocol::Setup &setup, const QString &outputPath);
    ~EngineRender() override;

    void start(std::unique_ptr<AnswerSink> sink) override;
    void sendGlobals(const QVariantMap &globals) override;
    void sendBody(const QVariantMap &body) override;
    void endInput() override;
    void pushPending() override { m_process.pushPending(); }
    void cancel() override { m_process.cancel(); }
    std::unique_ptr<AnswerSink> takeSink() override { return m_process.takeSink(); }
    bool isReading() const override { return m_process.isReading(); }
    bool hasLoaded() const override { return m_process.hasLoaded(); }
    bool hasVerdict() const override { return m_process.hasVerdict(); }
    bool isFinished() const override { return m_process.isFinished(); }
    const Outcome &outcome() const override { return m_process.outcome(); }
    void waitForVerdict() override { m_process.waitForVerdict(); }
    void waitForFinished() override { m_process.waitForFinished(); }

private:
    RenderProtocol::Setup m_setup;
    QString m_outputPath;
    qsizetype m_bodyBytes = 0; // the frame of the last body sent
    RenderProcess m_process;
};

#endif
