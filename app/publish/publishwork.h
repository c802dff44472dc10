#ifndef PUBLISHWORK_H
#define PUBLISHWORK_H

#include "answersink.h"
#include "builtinformats.h"
#include "builtinwriter.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

struct PublishSnapshot;

// What the threads of one publish and the thread that drives it (the window's) say to each
// other: the threads fill it under its lock and tell the job once, however much they say before
// it looks (news); the job takes it all at once. The threads hold it, and what the publish took
// of the document, for as long as they run; the job cuts itself off before it goes.
struct PublishNews
{
    std::mutex lock;
    std::atomic<bool> stop{false};
    // Where the news goes, and how: cut before the job goes.
    std::function<void()> tell;
    bool told = false;

    // From the look at the exporter's folder.
    bool looked = false;
    BuiltInFormats::Kind kind = BuiltInFormats::Kind::None;
    // From the work on the bodies.
    int bodiesDone = 0;
    bool needsEngine = false;          // the values are not plain: the engine renders
    std::deque<QByteArray> frames;     // for the engine, in order
    bool inputEnded = false;           // every frame is made
    bool written = false;              // the writer wrote every byte into the sink
    std::unique_ptr<AnswerSink> sink;  // handed back by the work
    QByteArray answer;                 // the writer's bytes, where there was no sink
    std::exception_ptr failure;
    QStringList warnings;
    bool workEnded = false;            // the work's thread is done, and what it held gone

    // Under the lock.
    void post();
};

namespace PublishWork {

// Where the built-in writer's bytes go: into the sink, or without one into answer.
BuiltInWriter::Output outputInto(AnswerSink *sink, QByteArray &answer);

// The look at the exporter's folder, on a thread of the looks' own that nothing joins: a volume
// that never answers keeps that thread, and nothing waits for it, not even the end of the process.
void look(const std::shared_ptr<PublishNews> &news, const QString &folder, const QString &templateName);

// The body work, on a thread of the file work (FileWork), so that the end of the process waits
// for what it staged to go. With a built-in kind and plain values it writes the files into the
// sink and hands the sink back; otherwise it hands the sink back, asks for the engine, and makes
// the engine's frames.
void start(const std::shared_ptr<PublishNews> &news, const std::shared_ptr<const PublishSnapshot> &document,
           BuiltInFormats::Kind kind, std::unique_ptr<AnswerSink> sink, const QString &outputPath);

} // namespace PublishWork

#endif
