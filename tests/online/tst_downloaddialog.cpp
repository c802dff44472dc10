/*
 * Runs the update download from offered address to started installer against a local HTTP server,
 * and checks what ends up on disk, on screen and on the wire. A test prepares answers on the
 * server, starts a download through the updater, waits for the visible dialog to close, then
 * compares the result, the recorded message boxes, the recorded starter calls and the files left
 * in a private temporary folder. The address hook, the window-closing hook and the installer
 * starter are replaced, so no installer runs and no window really has to close. Keys, installer
 * bytes and signature are made once, while server, updater, hooks and folders are rebuilt around
 * each test row. The order matters: the server must be up before the hooks name its address, and
 * the answers must be set before a download starts.
 */
#include "autoupdater.h"
#include "downloaddialog.h"
#include "downloadsignature.h"
#include "fifoprobe.h"
#include "gapplicationhooks.h"
#include "gsettings.h"
#include "gurlprovider.h"
#include "testsupporthttpserver.h"
#include "testsupportmessageboxes.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QLockFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// One call of the replaced installer starter, kept so that a test can check what would have been
// run.
struct StartCall
{
    QString program;
    QStringList arguments;
};

// Makes a folder look as if nothing changed in it for two days.
bool ageFolder(const QString &path)
{
    // The two entries are the access time and the modification time, both set 172800 seconds back.
    // Creating or removing a file inside the folder renews its modification time, so ageing has to
    // be the last thing done to it.
    const timespec old[2] = {{time(nullptr) - 2 * 24 * 3600, 0}, {time(nullptr) - 2 * 24 * 3600, 0}};
    return utimensat(AT_FDCWD, QFile::encodeName(path).constData(), old, 0) == 0;
}

// Holds this process to a file-size limit, as a full disk would stop its writes, with the signal
// that would end it ignored; the earlier limit comes back when it goes.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Without this the first write past the limit would end the test process; with the signal
        // ignored, the write fails with EFBIG instead, which reads as "File too large".
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_earlier);
        // Starting from the earlier values keeps the hard limit as it was, and that is what lets
        // an unprivileged process raise the soft limit again in the destructor.
        rlimit limit = m_earlier;
        limit.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        // The limit goes back first, so the signal is still ignored for as long as a write could
        // run into it.
        setrlimit(RLIMIT_FSIZE, &m_earlier);
        std::signal(SIGXFSZ, m_handler);
    }
    bool isSet() const { return m_set; }

private:
    rlimit m_earlier{};
    void (*m_handler)(int) = nullptr;
    bool m_set = false;
};

// The link catalogue of a build whose services are at base.
void serveUpdatesFrom(const QString &base)
{
    // The base is captured by value because the hook runs long after this function has returned.
    // Calling the function again replaces the provider, which a test uses to move the allowed
    // service to another port.
    GApplicationHooks::instance().urlProvider = [base]() {
        return QSharedPointer<GUrlProvider>::create("Ostrel", base + "/web", base + "/update");
    };
}

} // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around each data row, and
// feeds a test from the slot of the same name ending in _data. The helpers below the second
// private label are not slots, so they are not taken for tests.
class TestDownloadDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fileNames_data();
    void fileNames();
    void verifiedDownloadIsSavedAndStarted();
    void largeDownloadIsWrittenAsItArrives();
    void savedNames_data();
    void savedNames();
    void earlierAttemptsAreRemoved();
    void installerThatCannotBeWritten_data();
    void installerThatCannotBeWritten();
    void failedDownloads_data();
    void failedDownloads();
    void offeredAddressesPassTheGate_data();
    void offeredAddressesPassTheGate();
    void brokenAnswers_data();
    void brokenAnswers();
    void failureBoxRunsItsOwnLoop_data();
    void failureBoxRunsItsOwnLoop();
    void stalledDownloads_data();
    void stalledDownloads();
    void temporaryFolderMissing();
    void redirectKeepsFirstName_data();
    void redirectKeepsFirstName();
    void endlessRedirectsStop();
    void cancelledDownload();
    void windowRefusesToClose();
    void starterFails();
    void progressLabel();

private:
    DownloadDialog *startDownload(const QString &path, const QString &signature);
    DownloadDialog *startDownloadAt(const QString &url, const QString &signature);
    QStringList savedFiles() const;
    QStringList folders() const;
    bool waitForDialogToClose();

    QByteArray m_installer;
    QString m_publicKey;
    QString m_privateKey;
    QString m_signature;
    // Serves as TMPDIR during a test, so the update folders land here and can be counted without
    // touching those of a real program.
    QTemporaryDir *m_tempDir = nullptr;
    QTemporaryDir *m_settingsDir = nullptr;
    LocalHttpServer *m_server = nullptr;
    AutoUpdater *m_updater = nullptr;
    MessageBoxRecorder *m_boxes = nullptr;
    QList<StartCall> m_started;
    // The answer the replaced starter gives; the call is recorded in m_started either way.
    bool m_starterSucceeds = true;
    // The answer the window-closing hook gives: false plays a window that refuses to close, for
    // example over unsaved work.
    bool m_windowsClose = true;
    int m_closeRequests = 0;
    // Turns null by itself when the dialog is deleted, so waiting for the close and deleting in
    // cleanup() work whether or not the dialog is already gone.
    QPointer<DownloadDialog> m_dialog;
    // Stays at -1 until the dialog finishes, which tells "not finished" from QDialog::Rejected (0)
    // and QDialog::Accepted (1).
    int m_result = -1;
};

// The keys come first because the signature is made with them. The installer is 26 bytes of script
// followed by 200000 filler bytes, 200026 in all; the size limits in the data tables are chosen
// around that number.
void TestDownloadDialog::initTestCase()
{
    createSignatureKeyPair(m_publicKey, m_privateKey);
    m_installer = QByteArray("#!/bin/sh\necho installing\n") + QByteArray(200000, 'x');
    m_signature = signMessage(m_installer, m_publicKey, m_privateKey);
}

// TMPDIR is set before the settings folder is made, so that folder lies inside m_tempDir. The
// flags and the list of starter calls are reset here, because the same test object serves all the
// rows.
void TestDownloadDialog::init()
{
    m_tempDir = new QTemporaryDir;
    qputenv("TMPDIR", m_tempDir->path().toLocal8Bit());
    m_settingsDir = new QTemporaryDir;
    GSettingsBase::setSettingsFile(m_settingsDir->filePath("settings.ini"));
    m_server = new LocalHttpServer;
    m_boxes = new MessageBoxRecorder;
    m_started.clear();
    m_starterSucceeds = true;
    m_windowsClose = true;
    m_closeRequests = 0;
    GApplicationHooks::reset();
    // The update service the feed comes from, which names the installers.
    serveUpdatesFrom(m_server->baseUrl());
    // Counts the requests as well as answering them, so a test can tell a download that failed
    // before the windows were asked to close from one that failed after.
    GApplicationHooks::instance().closeAllWindowsAndQuit = [this]() {
        ++m_closeRequests;
        return m_windowsClose;
    };
    m_updater = new AutoUpdater(m_publicKey);
    // The updater gets only the public key and this starter. The starter records the program and
    // arguments and runs nothing, which lets the tests use an installer that is mostly filler.
    m_updater->setInstallerStarter([this](const QString &program, const QStringList &arguments) {
        m_started.append({program, arguments});
        return m_starterSucceeds;
    });
}

// Takes things down in dependency order: the dialog before the updater that opened it, the hooks
// before the server they point at, and the settings folder before the temporary folder that
// contains it. Deleting a null pointer does nothing, so a test may have removed the dialog or the
// box recorder itself.
void TestDownloadDialog::cleanup()
{
    delete m_dialog;
    delete m_updater;
    delete m_boxes;
    GApplicationHooks::reset();
    delete m_server;
    // Lets go of the settings file before its folder is removed.
    GSettingsBase::setSettingsFile(QString());
    delete m_settingsDir;
    qunsetenv("TMPDIR");
    delete m_tempDir;
}

DownloadDialog *TestDownloadDialog::startDownload(const QString &path, const QString &signature)
{
    return startDownloadAt(m_server->baseUrl() + path, signature);
}

// Starts a download and finds its dialog by searching the visible top-level widgets, since
// downloadUpdate() is not used for a return value here. A closed dialog that still exists is
// skipped because it is no longer visible. The returned pointer is null when no dialog was found,
// which is why callers wrap the call in QVERIFY.
DownloadDialog *TestDownloadDialog::startDownloadAt(const QString &url, const QString &signature)
{
    m_updater->downloadUpdate(url, signature);
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<DownloadDialog *>(widget); dialog && dialog->isVisible())
            m_dialog = dialog;
    }
    // Reset before connecting, so the result of an earlier download in the same test cannot pass
    // for this one. The connection is made after the download has begun, so it relies on the
    // dialog finishing later, from the event loop.
    m_result = -1;
    if (m_dialog)
        connect(m_dialog, &QDialog::finished, this, [this](int result) { m_result = result; });
    return m_dialog;
}

// A deleted dialog and a hidden one both count as closed. The return value is false when the wait
// runs out, so callers have to check it.
bool TestDownloadDialog::waitForDialogToClose()
{
    return waitUntil([this]() { return !m_dialog || !m_dialog->isVisible(); });
}

// Lists the files below the temporary folder as relative paths. Hidden ones are included, so a
// leftover ".lock" shows up as an extra entry and breaks the count.
QStringList TestDownloadDialog::savedFiles() const
{
    QStringList files;
    QDirIterator it(m_tempDir->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(m_tempDir->path()).relativeFilePath(it.next());
    return files;
}

// QDir sorts the entries by name, so two results can be compared as whole lists to show that
// nothing was added or removed.
QStringList TestDownloadDialog::folders() const
{
    // The update folders only; the settings folder lives there too.
    return QDir(m_tempDir->path()).entryList({QCoreApplication::applicationName().toLower() + "-update-*"},
                                             QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
}

// The expected name is the last path part after percent-decoding, without control characters and
// leading dots. "..%2F..%2Fevil.run" decodes to "../../evil.run" and leaves "evil.run"; a
// backslash separates parts just like a slash. An empty result means the address offers no usable
// name.
void TestDownloadDialog::fileNames_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "https://127.0.0.1/dl/ostrel-2.3.0.run" << "ostrel-2.3.0.run";
    // The slash in the query must not count as a path separator, or the name would come out as
    // "2".
    QTest::newRow("query dropped") << "https://127.0.0.1/dl/ostrel.run?token=1/2" << "ostrel.run";
    QTest::newRow("encoded separators") << "https://127.0.0.1/dl/..%2F..%2Fevil.run" << "evil.run";
    QTest::newRow("backslashes") << "https://127.0.0.1/dl/a%5C..%5Cb.run" << "b.run";
    QTest::newRow("leading dots") << "https://127.0.0.1/dl/..bashrc" << "bashrc";
    QTest::newRow("dot dot") << "https://127.0.0.1/dl/%2E%2E" << "";
    QTest::newRow("trailing slash") << "https://127.0.0.1/dl/" << "";
    QTest::newRow("nul") << "https://127.0.0.1/dl/ostrel.run%00.txt" << "ostrel.run.txt";
    QTest::newRow("line break and delete") << "https://127.0.0.1/dl/ost%0Arel%7F.run" << "ostrel.run";
    // Shows the order of the two steps: removing the control characters gives "...run", and then
    // the dots go, leaving "run". Stripping dots first would find none at the front, because the
    // name starts with a control character, and would leave "...run" behind.
    QTest::newRow("control before dots") << "https://127.0.0.1/dl/%01..%09.run" << "run";
}

void TestDownloadDialog::fileNames()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(DownloadDialog::installerFileName(url), name);
}

// The plain successful path: one GET, no message box, the exact bytes on disk, and one starter
// call with an absolute path and no arguments.
void TestDownloadDialog::verifiedDownloadIsSavedAndStarted()
{
    m_server->setResponse("/dl/ostrel-2.3.0.run", {200, m_installer});
    DownloadDialog *dialog = startDownload("/dl/ostrel-2.3.0.run", m_signature);
    QVERIFY(dialog);
    QVERIFY(dialog->isModal());
    QCOMPARE(dialog->windowTitle(), QString("Downloading %1").arg(QGuiApplication::applicationDisplayName()));
    QVERIFY(waitForDialogToClose());
    QCOMPARE(m_result, int(QDialog::Accepted));
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(m_server->requests().first().method, QByteArray("GET"));

    QCOMPARE(m_started.size(), 1);
    const QString file = m_started[0].program;
    QVERIFY(m_started[0].arguments.isEmpty());
    QVERIFY(QFileInfo(file).isAbsolute());
    QCOMPARE(QFileInfo(file).fileName(), QString("ostrel-2.3.0.run"));
    // A single file means the installer is there and neither a lock nor a partial copy stayed
    // beside it.
    QCOMPARE(savedFiles().size(), 1);
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), m_installer);
    QVERIFY(QFileInfo(file).isExecutable());
    const QFileInfo folder(QFileInfo(file).path());
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link. The installer's folder has to lie directly in it.
    QCOMPARE(folder.dir().canonicalPath(), QDir(m_tempDir->path()).canonicalPath());
    // The permissions of group and others must all be off, so that another user can neither swap
    // the installer before it starts nor look into the folder.
    QCOMPARE(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther
                                     | QFile::ExeGroup | QFile::ExeOther),
             QFile::Permissions());
}

// Covers a body that arrives in many parts, where a lost, repeated or swapped part would show.
void TestDownloadDialog::largeDownloadIsWrittenAsItArrives()
{
    // Many times what the network layer may buffer, in bytes that differ everywhere.
    QByteArray installer;
    // Writes growing multiples of 7919 as decimal lines (0, 7919, 15838 and so on) until 5 MiB are
    // reached. A body of one repeated byte would hide parts written in the wrong order.
    for (int i = 0; installer.size() < 5 * 1024 * 1024; ++i)
        installer += QByteArray::number(qint64(i) * 7919) + '\n';
    m_server->setResponse("/dl/big.run", {200, installer});
    // The limit equals the exact size, so this also pins down that a download of just the allowed
    // size is accepted.
    m_updater->setDownloadSizeLimit(installer.size());
    QVERIFY(startDownload("/dl/big.run", signMessage(installer, m_publicKey, m_privateKey)));
    QVERIFY(waitForDialogToClose());
    QCOMPARE(m_result, int(QDialog::Accepted));
    QCOMPARE(m_started.size(), 1);
    QFile saved(m_started[0].program);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll() == installer);
}

void TestDownloadDialog::savedNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "/dl/ostrel-2.3.0.run" << "ostrel-2.3.0.run";
    QTest::newRow("nul") << "/dl/ostrel%00evil.run" << "ostrelevil.run";
    QTest::newRow("line break") << "/dl/ostrel%0A.run" << "ostrel.run";
    // Qt reads a path that begins with a colon as one of its built-in resources. The name is still
    // fine as a file name, as long as it is used behind the folder's path and not alone.
    QTest::newRow("resource-like") << "/dl/:inst.sh" << ":inst.sh";
}

void TestDownloadDialog::savedNames()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    // The same installer answers whatever path is asked for, so the row decides only the name.
    m_server->setDefaultResponse({200, m_installer});
    QVERIFY(startDownload(path, m_signature));
    QVERIFY(waitForDialogToClose());
    QCOMPARE(m_result, int(QDialog::Accepted));
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(m_started.size(), 1);
    QCOMPARE(QFileInfo(m_started[0].program).fileName(), name);
    // value(0) gives an empty string when nothing was saved, so the comparison fails cleanly where
    // an index would be out of range.
    QCOMPARE(QFileInfo(savedFiles().value(0)).fileName(), name);
    QVERIFY(QFileInfo(m_started[0].program).isExecutable());
}

// Sets up four kinds of neighbours: an old folder without a lock, an old one with a held lock, a
// young one, and folders whose names do not fit the template. Starting a download may remove only
// the first kind.
void TestDownloadDialog::earlierAttemptsAreRemoved()
{
    const auto earlierFolder = [](bool aged) {
        QTemporaryDir earlier(DownloadDialog::updateFolderTemplate());
        // The folder has to outlive the local QTemporaryDir, which would otherwise delete it when
        // the lambda returns.
        earlier.setAutoRemove(false);
        QFile old(earlier.filePath("ostrel-2.2.0.run"));
        old.open(QIODevice::WriteOnly);
        old.close();
        // Ages the folder after the file was created in it, since creating the file renews the
        // folder's time.
        if (aged)
            ageFolder(earlier.path());
        return earlier.path();
    };
    const QString abandoned = earlierFolder(true);
    // Another editor downloads into this one, and holds its lock while it does.
    const QString inUse = earlierFolder(true);
    QLockFile otherEditor(inUse + "/.lock");
    // Zero keeps the lock from being taken as stale through age, so it holds for as long as this
    // object has it.
    otherEditor.setStaleLockTime(0);
    QVERIFY(otherEditor.tryLock(0));
    // Taking the lock created a file in the folder and made it look young again. Without ageing it
    // once more, the folder would survive for its age and the test would say nothing about the
    // lock.
    QVERIFY(ageFolder(inUse));
    // An installer handed over lately may still be running from this one after its editor quit.
    const QString recent = earlierFolder(false);
    QVERIFY(QDir(m_tempDir->path()).mkdir("unrelated"));
    // Shares the prefix of the update folders, but its ending is shorter than the six characters
    // QTemporaryDir puts in place of XXXXXX.
    QVERIFY(QDir(m_tempDir->path()).mkdir(QCoreApplication::applicationName().toLower() + "-update-x"));

    m_server->setResponse("/dl/a.run", {200, m_installer});
    QVERIFY(startDownload("/dl/a.run", m_signature));
    QVERIFY(waitForDialogToClose());
    QCOMPARE(m_started.size(), 1);
    QVERIFY(!QFileInfo::exists(abandoned));
    QVERIFY(QFileInfo::exists(inUse + "/ostrel-2.2.0.run"));
    QVERIFY(QFileInfo::exists(recent + "/ostrel-2.2.0.run"));
    // Only folders made from the template go.
    QCOMPARE(folders().size(), 4);
    QVERIFY(folders().contains(QCoreApplication::applicationName().toLower() + "-update-x"));
    QVERIFY(QFileInfo::exists(m_tempDir->filePath("unrelated")));
    // The download's own lock went with the hand-over.
    QVERIFY(!QFileInfo::exists(QFileInfo(m_started[0].program).dir().filePath(".lock")));

    // Once the other editor is done, the next attempt removes its folder.
    otherEditor.unlock();
    // Unlocking removed the lock file and so renewed the folder's time; it has to look old again
    // to be a candidate for removal.
    QVERIFY(ageFolder(inUse));
    // Removes the finished dialog, so the dialog found next can only be that of the second
    // download.
    delete m_dialog;
    QVERIFY(startDownload("/dl/a.run", m_signature));
    QVERIFY(waitForDialogToClose());
    QVERIFY(!QFileInfo::exists(inUse));
    QVERIFY(QFileInfo::exists(recent));
}

// The limits are measured against an installer of 200026 bytes: 0 stops the first write, 65536
// stops it part way, and 200000 leaves only the last 26 bytes without room.
void TestDownloadDialog::installerThatCannotBeWritten_data()
{
    QTest::addColumn<int>("limit"); // bytes a file may hold
    QTest::addColumn<int>("pieces"); // bytes the server sends at a time; 0: all at once
    QTest::newRow("not a byte") << 0 << 0;
    QTest::newRow("half of it") << 64 * 1024 << 0;
    QTest::newRow("all but the end") << 200000 << 0;
    // Smaller than the file's buffer, as pieces arrive from a real network.
    QTest::newRow("half of it, small pieces") << 64 * 1024 << 4000;
    // Fifty pieces of 4000 bytes just fit, and the last 26 bytes do not. Those may still sit in
    // the file's buffer after a write that seemed to succeed, so the failure may show only when
    // the buffer is flushed.
    QTest::newRow("all but the end, small pieces") << 200000 << 4000;

}

void TestDownloadDialog::installerThatCannotBeWritten()
{
    QFETCH(int, limit);
    QFETCH(int, pieces);
    m_server->setResponse("/dl/ostrel-2.3.0.run", {200, m_installer});
    // An earlier attempt saved the same installer; its folder is young, so it stays.
    QVERIFY(startDownload("/dl/ostrel-2.3.0.run", m_signature));
    QVERIFY(waitForDialogToClose());
    QCOMPARE(m_started.size(), 1);
    const QString earlier = m_started[0].program;
    const QStringList earlierFolders = folders();
    // Forgets the successful start, so that the list can be checked for being empty after the
    // failed attempt.
    m_started.clear();

    PreparedResponse paced(200, m_installer);
    paced.pieceBytes = pieces;
    m_server->setResponse("/dl/ostrel-2.3.0.run", paced);
    {
        // The limit holds for this whole process and not just for the download, so the object
        // lives in a block of its own and is gone before the checks below.
        FileSizeLimit fileSize(limit);
        QVERIFY(fileSize.isSet());
        QVERIFY(startDownload("/dl/ostrel-2.3.0.run", m_signature));
        QVERIFY(waitForDialogToClose());
    }
    QCOMPARE(m_result, int(QDialog::Rejected));
    QCOMPARE(m_boxes->texts(), QStringList{"Failed to save update"});
    const QString details = m_boxes->boxes[0].details;
    QVERIFY2(details.startsWith("Failed to write update to " + m_tempDir->path()), qPrintable(details));
    QVERIFY2(details.endsWith("/ostrel-2.3.0.run: File too large"), qPrintable(details));
    QVERIFY(m_started.isEmpty());
    // The one request comes from the first, successful download. The failed one must not have
    // asked the windows to close.
    QCOMPARE(m_closeRequests, 1);
    // Nothing of the failed attempt is left, and the earlier installer keeps its bytes.
    QCOMPARE(folders(), earlierFolders);
    QCOMPARE(savedFiles(), QStringList{QDir(m_tempDir->path()).relativeFilePath(earlier)});
    QFile saved(earlier);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll() == m_installer);
}

// Each row names an address, the signature to offer, a size limit and the box expected. Transfer
// failures carry the title "Download failed", while failures to verify or save carry none.
void TestDownloadDialog::failedDownloads_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("signature"); // "good", "other" or a literal text
    QTest::addColumn<qint64>("limit");      // 0: the build's limit
    QTest::addColumn<QString>("title");     // "Download failed" for the toolkit's own box
    QTest::addColumn<QString>("text");      // unchecked when empty
    QTest::addColumn<QString>("details");   // unchecked when empty
    const QString transfer("Download failed");
    QTest::newRow("wrong signature") << "/dl/a.run" << "other" << qint64(0) << "" << "Failed to verify download" << "";
    QTest::newRow("empty signature") << "/dl/a.run" << "" << qint64(0) << "" << "Failed to verify download"
                                     << "Signature has invalid length";
    QTest::newRow("truncated") << "/dl/cut.run" << "good" << qint64(0) << transfer << "" << "";
    QTest::newRow("server error") << "/missing/a.run" << "good" << qint64(0) << transfer << "" << "";
    // RFC 9112 §8: a body without a length that a reset ends is incomplete, even when the bytes
    // that came would verify.
    const QString cut("The connection ended before the whole answer arrived.");
    QTest::newRow("unannounced, cut by a reset") << "/dl/reset-half.run" << "good" << qint64(0) << transfer << cut << "";
    QTest::newRow("unannounced, reset after all of it") << "/dl/reset-after.run" << "good" << qint64(0) << transfer
                                                        << cut << "";
    QTest::newRow("no file name") << "/dl/" << "good" << qint64(0) << "" << "Failed to save update" << "";
    QTest::newRow("redirect to file") << "/dl/to-file.run" << "good" << qint64(0) << transfer
                                      << "The download was redirected to an address that is not allowed: file://"
                                      << "";
    QTest::newRow("redirect to other http") << "/dl/to-other.run" << "good" << qint64(0) << transfer
                                            << "The download was redirected to an address that is not allowed: http://"
                                            << "";
    QTest::newRow("redirect to a pipe") << "/dl/to-pipe.run" << "good" << qint64(0) << transfer
                                        << "The download was redirected to an address that is not allowed: file://"
                                        << "";
    QTest::newRow("redirect to data") << "/dl/to-data.run" << "good" << qint64(0) << transfer
                                      << "The download was redirected to an address that is not allowed: data:"
                                      << "";
    QTest::newRow("redirect to ftp") << "/dl/to-ftp.run" << "good" << qint64(0) << transfer
                                     << "The download was redirected to an address that is not allowed: ftp://"
                                     << "";
    QTest::newRow("redirect without Location") << "/dl/nowhere.run" << "good" << qint64(0) << transfer
                                               << "The server answered with a redirect without an address (status 302)."
                                               << "";
    QTest::newRow("redirect to unreadable address")
            << "/dl/unreadable.run" << "good" << qint64(0) << transfer
            << "The server answered with a redirect to an address that cannot be read (status 307): http://[::1" << "";
    // 100000 bytes divided by 1024 is 97.656, shown as 97.66 KiB. The installer has 200026 bytes;
    // here its announced length already exceeds the limit, while the next row has to be stopped by
    // counting what arrives.
    QTest::newRow("announced above limit") << "/dl/a.run" << "good" << qint64(100000) << transfer
                                           << "The update is larger than 97.66 KiB." << "";
    QTest::newRow("unannounced above limit") << "/dl/unannounced.run" << "good" << qint64(100000) << transfer
                                             << "The update is larger than 97.66 KiB." << "";
    QTest::newRow("endless") << "/dl/endless.run" << "good" << qint64(1024 * 1024) << transfer
                             << "The update is larger than 1.00 MiB." << "";
}

// Sets up all the answers for every row and then requests only the row's path. Whatever the cause,
// the outcome must be the same: one box, a rejected dialog, no request to close the windows,
// nothing started and no update folder left.
void TestDownloadDialog::failedDownloads()
{
    QFETCH(QString, path);
    QFETCH(QString, signature);
    QFETCH(qint64, limit);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, details);
    m_server->setResponse("/dl/a.run", {200, m_installer});
    m_server->setResponse("/dl/cut.run", PreparedResponse::cut(m_installer, 1000));
    m_server->setResponse("/dl/reset-half.run",
                          PreparedResponse::rawThenReset("HTTP/1.1 200 OK\r\n\r\n" + m_installer.left(m_installer.size() / 2)));
    m_server->setResponse("/dl/reset-after.run", PreparedResponse::rawThenReset("HTTP/1.1 200 OK\r\n\r\n" + m_installer));
    m_server->setResponse("/dl/", {200, m_installer});
    m_server->setResponse("/missing/a.run", {404, "not here"});
    PreparedResponse unannounced(200, m_installer);
    unannounced.unannounced = true;
    m_server->setResponse("/dl/unannounced.run", unannounced);
    m_server->setResponse("/dl/endless.run", PreparedResponse::endless());
    // The same signed installer waits behind both redirects.
    QFile local(m_tempDir->filePath("local.run"));
    QVERIFY(local.open(QIODevice::WriteOnly));
    local.write(m_installer);
    local.close();
    m_server->setResponse("/dl/to-file.run",
                          {302, "", {{"Location", QUrl::fromLocalFile(local.fileName()).toEncoded()}}});
    // A second server on the same host with its own port. It would hand out the correctly signed
    // installer, so an empty request list shows that the address was refused and not that the
    // download failed later.
    LocalHttpServer other;
    other.setDefaultResponse({200, m_installer});
    m_server->setResponse("/dl/to-other.run", {302, "", {{"Location", other.baseUrl().toUtf8() + "/a.run"}}});
    FifoProbe pipe;
    QVERIFY(pipe.isValid());
    m_server->setResponse("/dl/to-pipe.run", {302, "", {{"Location", QUrl::fromLocalFile(pipe.path()).toEncoded()}}});
    m_server->setResponse("/dl/to-data.run",
                          {307, "", {{"Location", "data:application/octet-stream;base64,IyEvYmluL3NoCg=="}}});
    m_server->setResponse("/dl/to-ftp.run",
                          {302, "", {{"Location", QString("ftp://127.0.0.1:%1/a.run").arg(other.port()).toUtf8()}}});
    // The installer itself as the body of redirects that lead nowhere: still no installer.
    m_server->setResponse("/dl/nowhere.run", {302, m_installer});
    // The bracket of the IPv6 address is not closed, so the address cannot be parsed.
    m_server->setResponse("/dl/unreadable.run", {307, m_installer, {{"Location", "http://[::1"}}});
    if (limit > 0)
        m_updater->setDownloadSizeLimit(limit);
    QString sent = signature;
    if (signature == "good")
        sent = m_signature;
    // A well-formed signature from a different private key over a slightly different message. It
    // gets past a check of the length, so the failure has to come from the verification itself.
    if (signature == "other")
        sent = signMessage(m_installer + "!", m_publicKey, [] {
            QString a, b;
            createSignatureKeyPair(a, b);
            return b;
        }());
    QVERIFY(startDownload(path, sent));
    QVERIFY(waitForDialogToClose());
    QCOMPARE(m_result, int(QDialog::Rejected));
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes[0].title, title);
    if (!text.isEmpty())
        QVERIFY2(m_boxes->boxes[0].text.startsWith(text), qPrintable(m_boxes->boxes[0].text));
    if (!details.isEmpty())
        QCOMPARE(m_boxes->boxes[0].details, details);
    QVERIFY(other.requests().isEmpty());
    QCOMPARE(pipe.opens(), 0);
    QCOMPARE(m_closeRequests, 0);
    QVERIFY(m_started.isEmpty());
    // Only the file made above is left, so the failed download kept no bytes.
    QCOMPARE(savedFiles(), QStringList{"local.run"});
    QCOMPARE(folders(), QStringList());
    // The transfer stopped at the limit, not whenever the server would have.
    QTRY_VERIFY(m_server->endlessBodiesClosed());
    // Loopback fills fast before the abort closes the connection; a client that read on
    // would keep the connection open and the count climbing.
    QVERIFY(m_server->endlessBytesSent() < 256 * 1024 * 1024);
}

void TestDownloadDialog::offeredAddressesPassTheGate_data()
{
    QTest::addColumn<QString>("address"); // {pipe}: a named pipe; {elsewhere}: a server on another host name
    QTest::newRow("file (a pipe)") << "file://{pipe}";
    QTest::newRow("data") << "data:application/octet-stream;base64,IyEvYmluL3NoCg==";
    QTest::newRow("ftp") << "ftp://127.0.0.1:{elsewhere}/ostrel.run";
    QTest::newRow("another host") << "http://localhost:{elsewhere}/ostrel.run";
    QTest::newRow("another port") << "http://127.0.0.1:{elsewhere}/ostrel.run";
    QTest::newRow("resource") << "qrc:/tov_icons/messagebox/info.svg";
}

// Checks the address as first offered, before any redirect. The refusal must come before anything
// is opened, so the pipe and both servers have to stay untouched.
void TestDownloadDialog::offeredAddressesPassTheGate()
{
    QFETCH(QString, address);
    FifoProbe pipe;
    QVERIFY(pipe.isValid());
    LocalHttpServer elsewhere;
    elsewhere.setDefaultResponse({200, m_installer});
    // The pipe's path and the port are known only at run time, so the table holds placeholders for
    // them.
    address.replace("{pipe}", pipe.path()).replace("{elsewhere}", QString::number(elsewhere.port()));
    QVERIFY(startDownloadAt(address, m_signature));
    QVERIFY(waitForDialogToClose());
    QCOMPARE(m_result, int(QDialog::Rejected));
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes[0].title, QString("Download failed"));
    QCOMPARE(m_boxes->boxes[0].text,
             "The update is offered at an address that is not allowed: " + QUrl(address).toString());
    QCOMPARE(pipe.opens(), 0);
    QVERIFY(elsewhere.requests().isEmpty());
    QVERIFY(m_server->requests().isEmpty());
    QVERIFY(m_started.isEmpty());
    QCOMPARE(folders(), QStringList());
}

void TestDownloadDialog::brokenAnswers_data()
{
    addBrokenAnswerRows();
}

// Runs the shared set of broken HTTP answers through the dialog and expects the text that belongs
// to each.
void TestDownloadDialog::brokenAnswers()
{
    QFETCH(int, answer);
    // The leading colons pick the free function; without them the name would mean this test
    // method.
    const BrokenAnswer broken = ::brokenAnswers().at(answer);
    m_server->setResponse("/dl/a.run", broken.response);
    // The build's stall bound.
    QVERIFY(startDownload("/dl/a.run", m_signature));
    // Measures how long the event loop goes without running while the broken answer is handled,
    // since a long gap would freeze the window.
    const EventLoopGaps gaps;
    QVERIFY(waitForDialogToClose());
    QCOMPARE(m_result, int(QDialog::Rejected));
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes[0].title, QString("Download failed"));
    QCOMPARE(m_boxes->boxes[0].text, broken.text);
    QVERIFY(waitUntil([&]() { return m_server->endlessBodiesClosed(); }));
    // Leaves time for a second request to arrive, so that the count of one below also rules out a
    // silent retry.
    QTest::qWait(100);
    QCOMPARE(m_server->requests().size(), 1);
    QVERIFY2(gaps.longestGapMs() < maxEventLoopGapMs, qPrintable(QString::number(gaps.longestGapMs())));
    QVERIFY(m_started.isEmpty());
    QCOMPARE(folders(), QStringList());
}

void TestDownloadDialog::failureBoxRunsItsOwnLoop_data()
{
    QTest::addColumn<QString>("where"); // a path on the server, or "refused"
    QTest::addColumn<bool>("signedRight");
    QTest::newRow("refused connection") << "refused" << true;
    QTest::newRow("not found") << "/missing/a.run" << true;
    QTest::newRow("unreadable signature") << "/dl/a.run" << false;
}

// Uses real message boxes here, because their nested event loop lets further network events reach
// the dialog while it is still reporting the first failure. Exactly one box must appear, and the
// dialog must still delete itself afterwards.
void TestDownloadDialog::failureBoxRunsItsOwnLoop()
{
    QFETCH(QString, where);
    QFETCH(bool, signedRight);
    m_server->setResponse("/missing/a.run", {404, "not here"});
    m_server->setResponse("/dl/a.run", {200, m_installer});
    QString url = m_server->baseUrl() + where;
    if (where == "refused") {
        // Listening only reserves a free port. The server goes at the end of this block, so a
        // later connection to that port is refused.
        QTcpServer unused;
        QVERIFY(unused.listen(QHostAddress::LocalHost));
        url = QString("http://127.0.0.1:%1/dl/a.run").arg(unused.serverPort());
        // The service address moves along with the port; otherwise the download would be turned
        // away as not allowed before it could be refused by the network.
        serveUpdatesFrom(QString("http://127.0.0.1:%1").arg(unused.serverPort()));
    }
    // The box's own modal loop runs, and the rest of the transfer arrives while it is up.
    delete m_boxes;
    // Keeps cleanup() from deleting the recorder a second time.
    m_boxes = nullptr;
    MessageBoxCloser closer;
    QVERIFY(startDownloadAt(url, signedRight ? m_signature : QString("AAAA")));
    QVERIFY(waitForDialogToClose());
    QCOMPARE(m_result, int(QDialog::Rejected));
    QCOMPARE(closer.texts.size(), 1);
    // Only the signature failure has a box without a title, so the title is empty exactly when the
    // signature was wrong.
    QCOMPARE(closer.titles[0].isEmpty(), !signedRight);
    QTRY_VERIFY(m_dialog.isNull());
    QVERIFY(m_started.isEmpty());
    QCOMPARE(folders(), QStringList());
}

// A server that sends a byte now and then must count as stalled too, so a timer restarted by each
// arriving byte would not be enough. The redirected rows check that the bound also covers the
// request that follows a redirect.
void TestDownloadDialog::stalledDownloads_data()
{
    QTest::addColumn<bool>("trickle");
    QTest::addColumn<bool>("redirected");
    QTest::newRow("no answer") << false << false;
    QTest::newRow("one byte at a time") << true << false;
    QTest::newRow("no answer behind a redirect") << false << true;
    QTest::newRow("one byte at a time behind a redirect") << true << true;
}

void TestDownloadDialog::stalledDownloads()
{
    QFETCH(bool, trickle);
    QFETCH(bool, redirected);
    m_server->setResponse("/dl/slow.run", trickle ? PreparedResponse::trickle(20) : PreparedResponse::never());
    m_server->setResponse("/dl/moved.run", {307, "", {{"Location", "/dl/slow.run"}}});
    // The user reads the box for a while: the transfer has ended by then.
    bool closedWhileShown = false;
    // Runs while the failure box is up and waits up to 3000 ms for the server to see its
    // connection closed. The transfer must be ended before the box is shown, not when the user
    // dismisses it.
    m_boxes->whileShown = [&]() {
        closedWhileShown = waitUntil([&]() { return m_server->endlessBodiesClosed(); }, 3000);
    };
    DownloadDialog *dialog = startDownload(redirected ? "/dl/moved.run" : "/dl/slow.run", m_signature);
    QVERIFY(dialog);
    // Replaces the build's bound with a much shorter one so the test ends quickly. It is set right
    // after the start, before the event loop has run again.
    dialog->setStallLimit(150, 1024);
    QVERIFY(waitForDialogToClose());
    QVERIFY(closedWhileShown);
    QCOMPARE(m_result, int(QDialog::Rejected));
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes[0].title, QString("Download failed"));
    QCOMPARE(m_boxes->boxes[0].text, QString("The transfer stalled."));
    QCOMPARE(folders(), QStringList());
}

// Points TMPDIR at a folder that does not exist, so no update folder can be made. The failure must
// be reported as one of saving, before the windows are asked to close.
void TestDownloadDialog::temporaryFolderMissing()
{
    qputenv("TMPDIR", m_tempDir->filePath("missing/folder").toLocal8Bit());
    m_server->setResponse("/dl/a.run", {200, m_installer});
    QVERIFY(startDownload("/dl/a.run", m_signature));
    QVERIFY(waitForDialogToClose());
    QCOMPARE(m_result, int(QDialog::Rejected));
    QCOMPARE(m_boxes->texts(), QStringList{"Failed to save update"});
    // The windows stay open and nothing runs.
    QCOMPARE(m_closeRequests, 0);
    QVERIFY(m_started.isEmpty());
    // A missing temporary folder reads as an empty path: nothing goes to the root folder instead.
    QVERIFY(QDir::root().entryList({QCoreApplication::applicationName().toLower() + "-update-*"}, QDir::Dirs).isEmpty());
}

void TestDownloadDialog::redirectKeepsFirstName_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("302") << 302;
    QTest::newRow("301") << 301;
    QTest::newRow("303") << 303;
    QTest::newRow("307") << 307;
    QTest::newRow("308") << 308;
}

// The saved name comes from the address first offered and not from the redirect's target:
// "ostrel-latest.run" stays, although the bytes come from "/mirror/file.bin".
void TestDownloadDialog::redirectKeepsFirstName()
{
    QFETCH(int, status);
    m_server->setResponse("/dl/ostrel-latest.run", {status, "", {{"Location", "/mirror/file.bin"}}});
    m_server->setResponse("/mirror/file.bin", {200, m_installer});
    QVERIFY(startDownload("/dl/ostrel-latest.run", m_signature));
    QVERIFY(waitForDialogToClose());
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(m_server->requests().size(), 2);
    // A GET stays a GET whatever the redirect.
    for (const RecordedRequest &request : m_server->requests()) {
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.body, QByteArray());
    }
    QCOMPARE(m_server->requests()[1].target, QByteArray("/mirror/file.bin"));
    QCOMPARE(m_started.size(), 1);
    QCOMPARE(QFileInfo(m_started[0].program).fileName(), QString("ostrel-latest.run"));
    QFile installer(m_started[0].program);
    QVERIFY(installer.open(QIODevice::ReadOnly));
    QVERIFY(installer.readAll() == m_installer);
}

// The address redirects to itself, so only the dialog's own limit can end this.
void TestDownloadDialog::endlessRedirectsStop()
{
    m_server->setResponse("/dl/loop.run", {302, "", {{"Location", "/dl/loop.run"}}});
    QVERIFY(startDownload("/dl/loop.run", m_signature));
    QVERIFY(waitForDialogToClose());
    // The first request is not a redirect, hence the one on top: a limit of 3, for example, would
    // allow 4 requests.
    QCOMPARE(m_server->requests().size(), DownloadDialog::maxRedirects + 1);
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes[0].title, QString("Download failed"));
    QVERIFY(m_started.isEmpty());
}

// Cancelling is the user's choice and no failure, so the dialog closes as rejected without a
// message box and leaves no file behind.
void TestDownloadDialog::cancelledDownload()
{
    m_server->setResponse("/dl/slow.run", PreparedResponse::never());
    DownloadDialog *dialog = startDownload("/dl/slow.run", m_signature);
    // Makes sure the request is under way, so that the button stops a running transfer and not one
    // still to begin.
    QVERIFY(m_server->waitForRequests(1));
    dialog->findChild<QPushButton *>("abortButton")->click();
    QVERIFY(waitForDialogToClose());
    QCOMPARE(m_result, int(QDialog::Rejected));
    // An aborted transfer can still report an error afterwards; the short wait gives a box caused
    // by that time to appear.
    QTest::qWait(50);
    QVERIFY(m_boxes->boxes.isEmpty());
    QVERIFY(m_started.isEmpty());
    QCOMPARE(savedFiles(), QStringList());
}

// When the window-closing hook answers false, the verified installer is neither started nor
// deleted, and no box appears, since the user has just decided to stay.
void TestDownloadDialog::windowRefusesToClose()
{
    m_windowsClose = false;
    m_server->setResponse("/dl/a.run", {200, m_installer});
    QVERIFY(startDownload("/dl/a.run", m_signature));
    QVERIFY(waitForDialogToClose());
    QVERIFY(m_started.isEmpty());
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(savedFiles().size(), 1); // kept for a later try
}

// The windows agree to close but the starter reports failure. The single recorded call shows that
// it was tried once, and the box names the file that did not start.
void TestDownloadDialog::starterFails()
{
    m_starterSucceeds = false;
    m_server->setResponse("/dl/a.run", {200, m_installer});
    QVERIFY(startDownload("/dl/a.run", m_signature));
    QVERIFY(waitForDialogToClose());
    QCOMPARE(m_started.size(), 1);
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes[0].text, QString("Failed to start update"));
    QCOMPARE(m_boxes->boxes[0].details, "Failed to start:\n" + m_started[0].program);
    // Nothing will read the installer: its folder goes.
    QCOMPARE(folders(), QStringList());
}

// Calls the progress slot directly with chosen numbers. The server does not answer, so no real
// progress can overwrite them.
void TestDownloadDialog::progressLabel()
{
    m_server->setResponse("/dl/slow.run", PreparedResponse::never());
    DownloadDialog *dialog = startDownload("/dl/slow.run", m_signature);
    dialog->downloadProgress(512, 1536);
    // The two sizes choose their units separately: 512 stays in bytes, while 1536 / 1024 gives
    // 1.50 KiB. The check below rules out a shared unit, which would show 0.50.
    QCOMPARE(dialog->findChild<QLabel *>("progressLabel")->text(),
             dialog->locale().formattedDataSize(512, 2, QLocale::DataSizeIecFormat) + " / 1.50 KiB");
    QVERIFY(!dialog->findChild<QLabel *>("progressLabel")->text().contains("0.50"));

    // Above 2 GiB the bar still runs forward from 0 to its end.
    const qint64 gib = qint64(1) << 30;
    auto *bar = dialog->findChild<QProgressBar *>("progressBar");
    // 5 GiB is 5368709120 bytes, more than the 2147483647 an int can hold, and QProgressBar takes
    // ints. The values therefore have to be scaled down, with the ratio 3 / 5 = 0.6 kept.
    dialog->downloadProgress(3 * gib, 5 * gib);
    QVERIFY(bar->maximum() > 0);
    // The division is done in double, as dividing the two ints would give 0. QCOMPARE allows
    // doubles only a tiny relative difference, so coarse rounding in the scaling would fail here.
    QCOMPARE(double(bar->value()) / bar->maximum(), 0.6);
    QCOMPARE(dialog->findChild<QLabel *>("progressLabel")->text(),
             dialog->locale().formattedDataSize(3 * gib, 2, QLocale::DataSizeIecFormat) + " / "
                     + dialog->locale().formattedDataSize(5 * gib, 2, QLocale::DataSizeIecFormat));
    dialog->downloadProgress(5 * gib, 5 * gib);
    QCOMPARE(bar->value(), bar->maximum());
}

// Creates the QApplication that the dialogs need and runs the test object's slots. The moc output
// is included below because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(TestDownloadDialog)
#include "tst_downloaddialog.moc"
