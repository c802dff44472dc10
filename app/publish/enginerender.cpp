#include "enginerender.h"

#include "answersink.h"
#include "error.h"

#include <QCoreApplication>

#include <cstring>

using RenderProtocol::Frame;

namespace {

// The translation context of the publisher's messages; lupdate finds them as Publisher::tr.
struct Publisher
{
    Q_DECLARE_TR_FUNCTIONS(Publisher)
};

// The frame of a value, its header in front, in one piece that the pipe takes as it is: room for
// about expected bytes is made at once, as bodies of a project are much alike.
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

EngineRender::EngineRender(const RenderProtocol::Setup &setup, const QString &outputPath)
    : m_setup(setup)
    , m_outputPath(outputPath)
{
    connect(&m_process, &RenderProcess::finished, this, &PublishRender::finished);
    connect(&m_process, &RenderProcess::verdictArrived, this, &PublishRender::verdictArrived);
    connect(&m_process, &RenderProcess::readingEnded, this, &PublishRender::readingEnded);
}

EngineRender::~EngineRender() = default;

void EngineRender::start(std::unique_ptr<AnswerSink> sink)
{
    // The renderer starts the engine and loads the template while the data is read.
    m_process.start(m_setup, std::move(sink));
}

void EngineRender::sendGlobals(const QVariantMap &globals)
{
    m_process.sendFrame(encodedFrame(Frame::Globals, globals, m_outputPath, 0));
}

void EngineRender::sendBody(const QVariantMap &body)
{
    const QByteArray frame = encodedFrame(Frame::Body, body, m_outputPath, m_bodyBytes);
    m_bodyBytes = frame.size();
    m_process.sendFrame(frame);
}

void EngineRender::endInput()
{
    m_process.send(Frame::End);
    m_process.closeInput();
}
