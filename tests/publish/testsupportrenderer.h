#ifndef TESTSUPPORTRENDERER_H
#define TESTSUPPORTRENDERER_H

#include "error.h"
#include "publishjob.h"
#include "renderprocess.h"
#include "renderprotocol.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <exception>

// Programs of a test's own in the renderer's place, the frames they print, and what a publish
// ended with.
namespace publish {

// A shell script in the renderer's place, for as long as the object lives; an empty script
// leaves the renderer.
class FakeRenderer
{
public:
    FakeRenderer(const QString &folder, const QByteArray &script)
    {
        if (script.isEmpty())
            return;
        m_path = folder + QStringLiteral("/fake-renderer");
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly))
            file.write("#!/bin/sh\n" + script + "\n");
        file.close();
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        RenderProcess::setProgramForTests(m_path);
    }
    ~FakeRenderer() { RenderProcess::setProgramForTests(QString()); }
    FakeRenderer(const FakeRenderer &) = delete;
    FakeRenderer &operator=(const FakeRenderer &) = delete;

private:
    QString m_path;
};

// A frame of the renderer's answer as printf writes it: kind, length and payload.
inline QByteArray printedFrame(RenderProtocol::Frame kind, const QByteArray &payload = {})
{
    QByteArray octal;
    const QByteArray bytes = RenderProtocol::frameHeader(kind, quint64(payload.size())) + payload;
    for (char c : bytes)
        octal += QByteArray("\\") + QByteArray::number(quint8(c), 8).rightJustified(3, '0');
    return "printf '" + octal + "'";
}

// What a finished job failed with, or "published".
inline QString failureText(const PublishJob &job)
{
    try {
        if (job.failure())
            std::rethrow_exception(job.failure());
    } catch (const Error &error) {
        return error.text();
    }
    return QStringLiteral("published");
}

} // namespace publish

#endif
