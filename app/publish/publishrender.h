#ifndef PUBLISHRENDER_H
#define PUBLISHRENDER_H

#include "answersink.h"
#include "renderprocess.h"

#include <QObject>
#include <QVariantMap>

#include <memory>

class ElementListModel;

// What renders the template data of one publish into its published bytes, seen from the publish:
// fed the root map and each body's map in order, it hands the bytes to the answer sink as they
// are made and ends with one outcome. Either the template engine in its rendering process
// (EngineRender), or, for a built-in exporter as it ships, its writer in this process
// (BuiltInRender). Owned by the publish; its destruction ends the render without waiting.
class PublishRender : public QObject
{
    Q_OBJECT

public:
    using Outcome = RenderProcess::Outcome;

    // The render for the document's exporter: the built-in writers where they may stand in for
    // the engine (decided off the window's thread), the engine otherwise. The document is read
    // here, on its thread, and not kept.
    static std::unique_ptr<PublishRender> make(const RenderProtocol::Setup &setup, const QString &outputPath,
                                               const ElementListModel &document);
    // Tests that compare the writers with the engine turn them off for a while.
    static void setBuiltInWritersForTests(bool enabled);

    // sink: where the published bytes go; without one the outcome holds them.
    virtual void start(std::unique_ptr<AnswerSink> sink) = 0;
    // The root of the template data without "bodies", then each body's map, then the end.
    virtual void sendGlobals(const QVariantMap &globals) = 0;
    virtual void sendBody(const QVariantMap &body) = 0;
    virtual void endInput() = 0;
    // For a caller without an event loop: moves on what can move without waiting.
    virtual void pushPending() = 0;
    // Ends the render at once; the outcome is Cancelled. A sink being written goes once that
    // write has returned, on a thread of its own (isReading).
    virtual void cancel() = 0;
    // Once finished: the sink given to start.
    virtual std::unique_ptr<AnswerSink> takeSink() = 0;
    virtual bool isReading() const = 0;

    // Whether the template loaded; false also while that is not known.
    virtual bool hasLoaded() const = 0;
    virtual bool hasVerdict() const = 0;
    virtual bool isFinished() const = 0;
    virtual const Outcome &outcome() const = 0;
    // For a caller without an event loop: wait as long as it takes.
    virtual void waitForVerdict() = 0;
    virtual void waitForFinished() = 0;

signals:
    void verdictArrived();
    void finished();
    // After isReading turns false.
    void readingEnded();

protected:
    using QObject::QObject;
};

#endif
