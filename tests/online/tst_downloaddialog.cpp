#include "autoupdater.h"
#include "downloaddialog.h"
#include "downloadsignature.h"
#include "gapplicationhooks.h"
#include "gsettings.h"
#include "testsupporthttpserver.h"
#include "testsupportmessageboxes.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct StartCall
{
    QString program;
    QStringList arguments;
};

} // namespace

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
    void failedDownloads_data();
    void failedDownloads();
    void temporaryFolderMissing();
    void redirectKeepsFirstName();
    void endlessRedirectsStop();
    void cancelledDownload();
    void windowRefusesToClose();
    void starterFails();
    void progressLabel();

private:
    DownloadDialog *startDownload(const QString &path, const QString &signature);
    QStringList savedFiles() const;
    QStringList folders() const;
    bool waitForDialogToClose();

    QByteArray m_installer;
    QString m_publicKey;
    QString m_privateKey;
    QString m_signature;
    QTemporaryDir *m_tempDir = nullptr;
    QTemporaryDir *m_settingsDir = nullptr;
    LocalHttpServer *m_server = nullptr;
    AutoUpdater *m_updater = nullptr;
    MessageBoxRecorder *m_boxes = nullptr;
    QList<StartCall> m_started;
    bool m_starterSucceeds = true;
    bool m_windowsClose = true;
    int m_closeRequests = 0;
    QPointer<DownloadDialog> m_dialog;
    int m_result = -1;
};

void TestDownloadDialog::initTestCase()
{
    createSignatureKeyPair(m_publicKey, m_privateKey);
    m_installer = QByteArray("#!/bin/sh\necho installing\n") + QByteArray(200000, 'x');
    m_signature = signMessage(m_installer, m_publicKey, m_privateKey);
}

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
    GApplicationHooks::instance().closeAllWindowsAndQuit = [this]() {
        ++m_closeRequests;
        return m_windowsClose;
    };
    m_updater = new AutoUpdater(m_publicKey);
    m_updater->setInstallerStarter([this](const QString &program, const QStringList &arguments) {
        m_started.append({program, arguments});
        return m_starterSucceeds;
    });
}

void TestDownloadDialog::cleanup()
{
    delete m_dialog;
    delete m_updater;
    delete m_boxes;
    GApplicationHooks::reset();
    delete m_server;
    GSettingsBase::setSettingsFile(QString());
    delete m_settingsDir;
    qunsetenv("TMPDIR");
    delete m_tempDir;
}

DownloadDialog *TestDownloadDialog::startDownload(const QString &path, const QString &signature)
{
    m_updater->downloadUpdate(m_server->baseUrl() + path, signature);
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<DownloadDialog *>(widget); dialog && dialog->isVisible())
            m_dialog = dialog;
    }
    m_result = -1;
    if (m_dialog)
        connect(m_dialog, &QDialog::finished, this, [this](int result) { m_result = result; });
    return m_dialog;
}

bool TestDownloadDialog::waitForDialogToClose()
{
    return waitUntil([this]() { return !m_dialog || !m_dialog->isVisible(); });
}

QStringList TestDownloadDialog::savedFiles() const
{
    QStringList files;
    QDirIterator it(m_tempDir->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(m_tempDir->path()).relativeFilePath(it.next());
    return files;
}

QStringList TestDownloadDialog::folders() const
{
    // The update folders only; the settings folder lives there too.
    return QDir(m_tempDir->path()).entryList({QCoreApplication::applicationName().toLower() + "-update-*"},
                                             QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
}

void TestDownloadDialog::fileNames_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "https://127.0.0.1/dl/ostrel-2.3.0.run" << "ostrel-2.3.0.run";
    QTest::newRow("query dropped") << "https://127.0.0.1/dl/ostrel.run?token=1/2" << "ostrel.run";
    QTest::newRow("encoded separators") << "https://127.0.0.1/dl/..%2F..%2Fevil.run" << "evil.run";
    QTest::newRow("backslashes") << "https://127.0.0.1/dl/a%5C..%5Cb.run" << "b.run";
    QTest::newRow("leading dots") << "https://127.0.0.1/dl/..bashrc" << "bashrc";
    QTest::newRow("dot dot") << "https://127.0.0.1/dl/%2E%2E" << "";
    QTest::newRow("trailing slash") << "https://127.0.0.1/dl/" << "";
    QTest::newRow("nul") << "https://127.0.0.1/dl/ostrel.run%00.txt" << "ostrel.run.txt";
    QTest::newRow("line break and delete") << "https://127.0.0.1/dl/ost%0Arel%7F.run" << "ostrel.run";
    QTest::newRow("control before dots") << "https://127.0.0.1/dl/%01..%09.run" << "run";
}

void TestDownloadDialog::fileNames()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(DownloadDialog::installerFileName(url), name);
}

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
    QCOMPARE(savedFiles().size(), 1);
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), m_installer);
    QVERIFY(QFileInfo(file).isExecutable());
    const QFileInfo folder(QFileInfo(file).path());
    QCOMPARE(folder.dir().canonicalPath(), QDir(m_tempDir->path()).canonicalPath());
    QCOMPARE(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther
                                     | QFile::ExeGroup | QFile::ExeOther),
             QFile::Permissions());
}

void TestDownloadDialog::largeDownloadIsWrittenAsItArrives()
{
    // Many times what the network layer may buffer, in bytes that differ everywhere.
    QByteArray installer;
    for (int i = 0; installer.size() < 5 * 1024 * 1024; ++i)
        installer += QByteArray::number(i * 7919) + '\n';
    m_server->setResponse("/dl/big.run", {200, installer});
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
}

void TestDownloadDialog::savedNames()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    m_server->setDefaultResponse({200, m_installer});
    QVERIFY(startDownload(path, m_signature));
    QVERIFY(waitForDialogToClose());
    QCOMPARE(m_result, int(QDialog::Accepted));
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(m_started.size(), 1);
    QCOMPARE(QFileInfo(m_started[0].program).fileName(), name);
    QCOMPARE(QFileInfo(savedFiles().value(0)).fileName(), name);
    QVERIFY(QFileInfo(m_started[0].program).isExecutable());
}

void TestDownloadDialog::earlierAttemptsAreRemoved()
{
    QTemporaryDir earlier(DownloadDialog::updateFolderTemplate());
    earlier.setAutoRemove(false);
    QFile old(earlier.filePath("ostrel-2.2.0.run"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.close();
    QVERIFY(QDir(m_tempDir->path()).mkdir("unrelated"));
    QVERIFY(QDir(m_tempDir->path()).mkdir(QCoreApplication::applicationName().toLower() + "-update-x"));

    m_server->setResponse("/dl/a.run", {200, m_installer});
    QVERIFY(startDownload("/dl/a.run", m_signature));
    QVERIFY(waitForDialogToClose());
    QCOMPARE(m_started.size(), 1);
    QVERIFY(!QFileInfo::exists(earlier.path()));
    QCOMPARE(savedFiles().size(), 1);
    // Only folders made from the template go.
    QCOMPARE(folders().size(), 2);
    QVERIFY(folders().contains(QCoreApplication::applicationName().toLower() + "-update-x"));
    QVERIFY(QFileInfo::exists(m_tempDir->filePath("unrelated")));
}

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
    QTest::newRow("no file name") << "/dl/" << "good" << qint64(0) << "" << "Failed to save update" << "";
    QTest::newRow("redirect to file") << "/dl/to-file.run" << "good" << qint64(0) << transfer
                                      << "The download was redirected to an address that is not allowed: file://"
                                      << "";
    QTest::newRow("redirect to other http") << "/dl/to-other.run" << "good" << qint64(0) << transfer
                                            << "The download was redirected to an address that is not allowed: http://"
                                            << "";
    QTest::newRow("announced above limit") << "/dl/a.run" << "good" << qint64(100000) << transfer
                                           << "The update is larger than 97.66 KiB." << "";
    QTest::newRow("unannounced above limit") << "/dl/unannounced.run" << "good" << qint64(100000) << transfer
                                             << "The update is larger than 97.66 KiB." << "";
}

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
    m_server->setResponse("/dl/", {200, m_installer});
    m_server->setResponse("/missing/a.run", {404, "not here"});
    PreparedResponse unannounced(200, m_installer);
    unannounced.unannounced = true;
    m_server->setResponse("/dl/unannounced.run", unannounced);
    // The same signed installer waits behind both redirects.
    QFile local(m_tempDir->filePath("local.run"));
    QVERIFY(local.open(QIODevice::WriteOnly));
    local.write(m_installer);
    local.close();
    m_server->setResponse("/dl/to-file.run",
                          {302, "", {{"Location", QUrl::fromLocalFile(local.fileName()).toEncoded()}}});
    LocalHttpServer other;
    other.setDefaultResponse({200, m_installer});
    m_server->setResponse("/dl/to-other.run", {302, "", {{"Location", other.baseUrl().toUtf8() + "/a.run"}}});
    if (limit > 0)
        m_updater->setDownloadSizeLimit(limit);
    QString sent = signature;
    if (signature == "good")
        sent = m_signature;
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
    QCOMPARE(m_closeRequests, 0);
    QVERIFY(m_started.isEmpty());
    QCOMPARE(savedFiles(), QStringList{"local.run"});
    QCOMPARE(folders(), QStringList());
}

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

void TestDownloadDialog::redirectKeepsFirstName()
{
    m_server->setResponse("/dl/ostrel-latest.run", {302, "", {{"Location", "/mirror/file.bin"}}});
    m_server->setResponse("/mirror/file.bin", {200, m_installer});
    QVERIFY(startDownload("/dl/ostrel-latest.run", m_signature));
    QVERIFY(waitForDialogToClose());
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(m_server->requests().size(), 2);
    QCOMPARE(m_started.size(), 1);
    QCOMPARE(QFileInfo(m_started[0].program).fileName(), QString("ostrel-latest.run"));
}

void TestDownloadDialog::endlessRedirectsStop()
{
    m_server->setResponse("/dl/loop.run", {302, "", {{"Location", "/dl/loop.run"}}});
    QVERIFY(startDownload("/dl/loop.run", m_signature));
    QVERIFY(waitForDialogToClose());
    QCOMPARE(m_server->requests().size(), DownloadDialog::maxRedirects + 1);
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes[0].title, QString("Download failed"));
    QVERIFY(m_started.isEmpty());
}

void TestDownloadDialog::cancelledDownload()
{
    m_server->setResponse("/dl/slow.run", PreparedResponse::never());
    DownloadDialog *dialog = startDownload("/dl/slow.run", m_signature);
    QVERIFY(m_server->waitForRequests(1));
    dialog->findChild<QPushButton *>("abortButton")->click();
    QVERIFY(waitForDialogToClose());
    QCOMPARE(m_result, int(QDialog::Rejected));
    QTest::qWait(50);
    QVERIFY(m_boxes->boxes.isEmpty());
    QVERIFY(m_started.isEmpty());
    QCOMPARE(savedFiles(), QStringList());
}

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

void TestDownloadDialog::progressLabel()
{
    m_server->setResponse("/dl/slow.run", PreparedResponse::never());
    DownloadDialog *dialog = startDownload("/dl/slow.run", m_signature);
    dialog->downloadProgress(512, 1536);
    QCOMPARE(dialog->findChild<QLabel *>("progressLabel")->text(),
             dialog->locale().formattedDataSize(512, 2, QLocale::DataSizeIecFormat) + " / 1.50 KiB");
    QVERIFY(!dialog->findChild<QLabel *>("progressLabel")->text().contains("0.50"));

    // Above 2 GiB the bar still runs forward from 0 to its end.
    const qint64 gib = qint64(1) << 30;
    auto *bar = dialog->findChild<QProgressBar *>("progressBar");
    dialog->downloadProgress(3 * gib, 5 * gib);
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(double(bar->value()) / bar->maximum(), 0.6);
    QCOMPARE(dialog->findChild<QLabel *>("progressLabel")->text(),
             dialog->locale().formattedDataSize(3 * gib, 2, QLocale::DataSizeIecFormat) + " / "
                     + dialog->locale().formattedDataSize(5 * gib, 2, QLocale::DataSizeIecFormat));
    dialog->downloadProgress(5 * gib, 5 * gib);
    QCOMPARE(bar->value(), bar->maximum());
}

QTEST_MAIN(TestDownloadDialog)
#include "tst_downloaddialog.moc"
