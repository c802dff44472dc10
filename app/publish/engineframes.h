#ifndef ENGINEFRAMES_H
#define ENGINEFRAMES_H

#include "pointmaptable.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

struct BodySnapshot;
struct PublishSnapshot;

// The template data of a publish as the frames the rendering process reads (RenderProtocol),
// built from what the publish took of the document, on the publish's own thread: the root
// without "bodies", then one frame for each body. Each frame is one piece, its header in front,
// that the pipe takes as it is. Used by one thread.
class EngineFrames
{
public:
    // outputPath names the publish in the texts of failures; the document must outlive this.
    EngineFrames(const PublishSnapshot &document, const QString &outputPath);

    // Each throws what building the template data throws (Error, TracerError), or Error when a
    // value cannot be handed to the engine.
    QByteArray globals();
    QByteArray body(const BodySnapshot &body, QStringList *warnings);
    // Once every body is sent: what the table of shared point maps held goes.
    void release() { m_points = PointMapTable(); }

private:
    const PublishSnapshot &m_document;
    QString m_outputPath;
    PointMapTable m_points;
    qsizetype m_bodyBytes = 0; // the frame of the last body
};

#endif
