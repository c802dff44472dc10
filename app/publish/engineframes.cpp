#include "engineframes.h"

#include "error.h"
#include "publishsnapshot.h"
#include "renderprotocol.h"
#include "templatedata.h"

#include <QCoreApplication>

#include <cstring>

using RenderProtocol::Frame;

namespace {

// The translation context of the publisher's messages; lupdate finds them as Publisher::tr.
struct Publisher
{
    Q_DECLARE_TR_FUNCTIONS(Publisher)
};

// The frame of a value, its header in front: room for about expected bytes is made at once, as
// bodies of a project are much alike.
QByteArray encodedFrame(Frame kind, const QVariantMap &data, const QString &outputPath, qsizetype expected)
{
    QByteArray bytes = RenderProtocol::frameHeader(kind, 0);
    bytes.reserve(RenderProtocol::headerSize + expected);
    if (!RenderProtocol::appendValue(bytes, data))
        throw Error(Publisher::tr("Failed to write %1: %2")
                            .arg(outputPath, Publisher::tr("a value of the project cannot be handed to the template engine")));
    const QByteArray header = RenderProtocol::frameHeader(kind, quint64(bytes.size() - RenderProtocol::headerSize));
    std::memcpy(bytes.data(), header.constData(), size_t(header.size()));
    return bytes;
}

} // namespace

EngineFrames::EngineFrames(const PublishSnapshot &document, const QString &outputPath)
    : m_document(document)
    , m_outputPath(outputPath)
{
}

QByteArray EngineFrames::globals()
{
    return encodedFrame(Frame::Globals, buildGlobalData(m_document), m_outputPath, 0);
}

QByteArray EngineFrames::body(const BodySnapshot &body, QStringList *warnings)
{
    QByteArray frame = encodedFrame(Frame::Body, buildBodyData(m_document, body, m_points, warnings), m_outputPath,
                                    m_bodyBytes);
    m_bodyBytes = frame.size();
    return frame;
}
