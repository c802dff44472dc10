/*
 * Runs the built program with --process on one project twice, first as root and then as the user
 * nobody, and expects the same bytes from both. A second test copies the renderer away from its
 * libraries and checks the error that comes back. The first test goes through process(), which
 * gives each child a home folder of its own, and it skips itself where the machine cannot show a
 * difference. It takes its exporter from the registry that initTestCase() fills. The second stays
 * in this process and catches what PublishJob throws.
 */
#include "testsupportpublish.h"

#include "element.h"
#include "elementlistmodel.h"
#include "error.h"
#include "exporterregistry.h"
#include "projectfilewriter.h"
#include "publishjob.h"
#include "renderprocess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace publish;

namespace {

// The usual number of nobody on Linux; process() uses it as the group id too.
constexpr uid_t nobody = 65534;

// Whether every folder above path and path itself let a user without rights through.
bool othersMayReach(const QString &path)
{
    // The walk climbs to "/", so it needs an absolute path to start from.
    QString folder = QFileInfo(path).absoluteFilePath();
    while (!folder.isEmpty()) {
        struct stat info = {};
        // On a folder the x bit for others means passing through, on the program itself it means
        // running it. A path that cannot be examined counts as closed.
        if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || !(info.st_mode & S_IXOTH))
            return false;
        // The parent of "/" is "/" again, so without this break the loop would not end.
        if (folder == QLatin1String("/"))
            break;
        folder = QFileInfo(folder).path();
    }
    return true;
}

struct Run
{
    // Stays -1 when the child did not start or ran out of time; -2 stands for a crash.
    int exitCode = -1;
    QString err;
};

// The program's --process, as root or as the user nobody.
Run process(const QString &project, const QString &home, bool asNobody)
{
    QProcess child;
    if (asNobody) {
        // Runs in the child between fork and exec. The groups go first and the user id last,
        // because after setuid() the child has no right left to change its groups.
        child.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(125);
        });
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    environment.insert("XDG_CONFIG_HOME", home + "/.config");
    environment.insert("XDG_CACHE_HOME", home + "/.cache");
    environment.remove("TOV_LOG_FILE");
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(OSTREL_BINARY), {QStringLiteral("--process"), project});
    Run run;
    // Two minutes. The second wait, after kill(), collects the child before QProcess is destroyed.
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        return run;
    }
    run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -2;
    run.err = QString::fromUtf8(child.readAllStandardError());
    return run;
}

} // namespace

// A build serves every user of the machine: its programs find their libraries in the build or
// in the system, never in the home of whoever built them; and a renderer that cannot start says
// why.
class TestOtherUser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void anotherUserPublishes();
    void rendererThatCannotStartSaysWhy();
};

void TestOtherUser::initTestCase()
{
    ExporterRegistry::scanFolder(QStringLiteral(OSTREL_RESOURCES_DIR "/exporters"));
    QVERIFY(ExporterRegistry::findByName(QStringLiteral("box2d-json")));
}

void TestOtherUser::anotherUserPublishes()
{
    if (::geteuid() != 0)
        QSKIP("only root can run the program as another user (nobody)");
    const struct passwd *builder = ::getpwuid(::getuid());
    QVERIFY(builder);
    // In an open home, nobody could load a library from there as well, and the run would pass
    // without proving anything.
    if (othersMayReach(QString::fromLocal8Bit(builder->pw_dir)))
        QSKIP("the builder's home is open to every user: this build cannot show what another user meets");
    if (!othersMayReach(QStringLiteral(OSTREL_BINARY)))
        QSKIP("the build folder is closed to other users");

    QTemporaryDir dir;
    // A temporary folder is made for its owner alone. Each hex digit of 0x7777 is one rwx set:
    // owner, user, group, others.
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)));
    const QString home = dir.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/.config")));
    for (const QString &folder : {home, home + QStringLiteral("/.config")})
        QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));
    const QString output = dir.filePath(QStringLiteral("level.json"));
    const QString project = dir.filePath(QStringLiteral("level.okr"));
    {
        ElementListModel document;
        document.setExporter(ExporterRegistry::findByName(QStringLiteral("box2d-json")));
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::red);
        const QString sprite = dir.filePath(QStringLiteral("crate.png"));
        QVERIFY(image.save(sprite));
        document.addSpriteFromFile(sprite);
        addPolygon(document.elementAt(0), QPolygonF({{4, 4}, {28, 4}, {28, 28}, {4, 28}}));
        document.setExportFileName(output);
        QVERIFY(ProjectFileWriter().write(project, &document));
    }

    // The builder's own publish is the reference.
    const Run byBuilder = process(project, home, false);
    QVERIFY2(byBuilder.exitCode == 0, qPrintable(byBuilder.err));
    QFile published(output);
    QVERIFY(published.open(QIODevice::ReadOnly));
    const QByteArray expected = published.readAll();
    published.close();
    QVERIFY(!expected.isEmpty());
    // The second run has to create the file itself, or the comparison and the owner check below
    // would look at root's output.
    QVERIFY(QFile::remove(output));

    const Run byOther = process(project, home, true);
    QVERIFY2(byOther.exitCode == 0, qPrintable(byOther.err));
    QVERIFY(published.open(QIODevice::ReadOnly));
    QCOMPARE(published.readAll(), expected);
    // Shows that the child really ran as nobody.
    QCOMPARE(QFileInfo(output).ownerId(), nobody);
}

void TestOtherUser::rendererThatCannotStartSaysWhy()
{
    // The renderer alone, without the template engine's library beside it.
    QTemporaryDir dir;
    const QString lonely = dir.filePath(QStringLiteral("ostrel-render"));
    QVERIFY(QFile::copy(RenderProcess::program(), lonely));
    RenderProcess::setProgramForTests(lonely);
    // The program path is shared state. The guard resets it on each return, a failed check
    // included, and runs before dir deletes the copy.
    const auto restore = qScopeGuard([] { RenderProcess::setProgramForTests(QString()); });

    ExporterFolder plain;
    plain.name = QStringLiteral("plain");
    plain.templateText = "{% for body in bodies %}{{ body.name }}{% endfor %}";
    const auto exporter = loadExporter(dir.path(), plain);
    ElementListModel document;
    document.setExporter(exporter.get());
    addBody(document, QStringLiteral("crate"), QSize(10, 10), QPointF(5, 5));
    const QString output = dir.filePath(QStringLiteral("out.txt"));
    QString text;
    try {
        PublishJob(output, document).run();
    } catch (const Error &error) {
        // If nothing is thrown, text stays empty and the first check below fails.
        text = error.text();
    }
    QVERIFY2(text.startsWith(QStringLiteral("The template engine could not be started to render template.txt: ")),
             qPrintable(text));
    // What the system's loader said: the library it could not find.
    QVERIFY2(text.contains(QStringLiteral("libGrantlee_Templates.so.5")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("cannot open shared object file")), qPrintable(text));
    // The loader's message is passed on, but within a bounded length.
    QVERIFY(text.size() < 800);
    QVERIFY(!QFile::exists(output));
}

QTEST_MAIN(TestOtherUser)
#include "tst_otheruser.moc"
