#ifndef ANSWERSINK_H
#define ANSWERSINK_H

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Where the published bytes of a render go as they arrive, staged beside the files they replace.
// The thread that reads the renderer's answer hands them over, so nothing else touches a sink
// while that reading runs. Owned by the publish that stages into it; destroyed before
// commitStaged, it removes what it staged and every file keeps what it held.
class AnswerSink
{
public:
    virtual ~AnswerSink() = default;
    // The next published bytes, in order; a failure is kept by the sink and told by it later.
    virtual void take(QByteArrayView bytes) = 0;
    // For a writer that makes the files of a multi-file format itself: the bytes taken from here
    // on are the content of the file of this name, inside the output, as it is. A single file has
    // no names.
    virtual void beginFile(const QString &name) { Q_UNUSED(name); }
    // Once the answer is whole: ends what is staged and puts it in place of the files, once.
    // Throws Error, with what the files hold then; otherwise returns the lines that name copies
    // of earlier content that killed writes of the files left.
    virtual QStringList commitStaged() = 0;
};

#endif
