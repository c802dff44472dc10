#ifndef ANSWERSINK_H
#define ANSWERSINK_H

#include <QByteArrayView>

// Where the published bytes of a render go as they arrive. The thread that reads the renderer's
// answer hands them over, so nothing else touches a sink while that reading runs. Owned by the
// publish that stages into it.
class AnswerSink
{
public:
    virtual ~AnswerSink() = default;
    // The next published bytes, in order; a failure is kept by the sink and told by it later.
    virtual void take(QByteArrayView bytes) = 0;
};

#endif
