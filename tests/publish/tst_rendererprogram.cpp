#include "renderprotocol.h"
#include "testsupportpublish.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace publish;
using RenderProtocol::Frame;

// The renderer program on its own, started by the test as the editor starts it but with what
// the editor does not give it: what it does for itself has to hold without the editor's help.
class TestRendererProgram : public QObject
{
    Q_OBJECT

private slots:
    void rendersUnderFileSizeLimit_data();
    void rendersUnderFileSizeLimit();
};

namespace {

struct Answer
{
    QList<Frame> kinds;
    QByteArray rendered;
    bool finished = false;
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
};

} // namespace

void TestRendererProgram::rendersUnderFileSizeLimit_data()
{
    QTest::addColumn<qint64>("limit"); // RLIMIT_FSIZE in bytes
    // The script engine backs part of its memory with files: every limit below a few MiB stops
    // such a mapping, and the size signal's default would end the process there.
    QTest::newRow("4-kib") << qint64(4096);
    QTest::newRow("64-kib") << qint64(64 * 1024);
    QTest::newRow("1-mib") << qint64(1024 * 1024);
}

// Under a file-size limit, with the size signal at its default as a shell or a desktop leaves
// it, the renderer loads and renders: it ignores the signal itself, so a mapping past the limit
// fails and the engine does without.
void TestRendererProgram::rendersUnderFileSizeLimit()
{
    QFETCH(qint64, limit);

    QTemporaryDir dir;
    ExporterFolder spec;
    spec.name = QStringLiteral("limited");
    spec.templateText = "x{{ 1 }}{% for b in bodies %}{{ b.name }}{% endfor %}";
    const QString folder = writeExporterFolder(dir.path(), spec);

    QByteArray input;
    RenderProtocol::appendFrame(input, Frame::Setup,
                                RenderProtocol::encodeSetup({folder, spec.templateName, {}, {}}));
    QByteArray globals;
    QVERIFY(RenderProtocol::appendValue(globals, QVariantMap()));
    RenderProtocol::appendFrame(input, Frame::Globals, globals);
    QByteArray body;
    QVERIFY(RenderProtocol::appendValue(body, QVariantMap({{QStringLiteral("name"), QStringLiteral("crate")}})));
    RenderProtocol::appendFrame(input, Frame::Body, body);
    RenderProtocol::appendFrame(input, Frame::End);

    QProcess renderer;
    const rlim_t bound = rlim_t(limit);
    renderer.setChildProcessModifier([bound] {
        ::signal(SIGXFSZ, SIG_DFL);
        const struct rlimit size = {bound, bound};
        ::setrlimit(RLIMIT_FSIZE, &size);
    });
    renderer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    renderer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ostrel-render"));
    QVERIFY2(renderer.waitForStarted(60000), qPrintable(renderer.errorString()));
    renderer.write(input);
    renderer.closeWriteChannel();

    Answer answer;
    answer.finished = renderer.waitForFinished(120000);
    if (!answer.finished) {
        renderer.kill();
        renderer.waitForFinished(10000);
    }
    QVERIFY2(answer.finished, "the renderer did not end within 120 s; it was killed");
    answer.exitCode = renderer.exitCode();
    answer.exitStatus = renderer.exitStatus();
    RenderProtocol::FrameReader reader;
    reader.append(renderer.readAllStandardOutput());
    Frame kind;
    QByteArray payload;
    // The published bytes come in parts as they are rendered; Rendered ends them.
    while (reader.next(kind, payload)) {
        if (kind == Frame::Part) {
            answer.rendered += payload;
            continue;
        }
        answer.kinds.append(kind);
        if (kind == Frame::Rendered)
            answer.rendered += payload;
    }

    QVERIFY2(answer.exitStatus == QProcess::NormalExit,
             qPrintable(QStringLiteral("the renderer ended by signal %1").arg(answer.exitCode)));
    QCOMPARE(answer.exitCode, 0);
    QCOMPARE(answer.kinds, QList<Frame>({Frame::Loaded, Frame::Rendered}));
    QCOMPARE(answer.rendered, QByteArray("x1crate"));
}

QTEST_GUILESS_MAIN(TestRendererProgram)
#include "tst_rendererprogram.moc"
