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
    void failedDownloads_data();
    void failedDownloads();
    void redirectKeepsFirstName();
    void endlessRedirectsStop();
    void cancelledDownload();
    void windowRefusesToClose();
    void starterFails();
    void progressLabel();

private:
    DownloadDialog *startDownload(const QString &path, const QString &signature);
    QStringList savedFiles() const;
    bool waitForDialogToClose();

    QByteArray m_installer;
    QString m_publicKey;
    QString m_signature;
    QTemporaryDir *m_tempDir = nullptr;
    QTemporaryDir *m_settingsDir = nullptr;
    LocalHttpServer *m_server = nullptr;
    AutoUpdater *m_updater = nullptr;
    MessageBoxRecorder *m_boxes = nullptr;
    QList<StartCall> m_started;
    bool m_starterSucceeds = true;
    bool m_windowsClose = true;
    QPointer<DownloadDialog> m_dialog;
    int m_result = -1;
};

void TestDownloadDialog::initTestCase()
{
    QString privateKey;
    createSignatureKeyPair(m_publicKey, privateKey);
    m_installer = QByteArray("#!/bin/sh\necho installing\n") + QByteArray(200000, 'x');
    m_signature = signMessage(m_installer, m_publicKey, privateKey);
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
    GApplicationHooks::reset();
    GApplicationHooks::instance().closeAllWindowsAndQuit = [this]() { return m_windowsClose; };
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

void TestDownloadDialog::failedDownloads_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("signature"); // "good", "other" or a literal text
    QTest::addColumn<int>("cutAfter");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("details");
    QTest::newRow("wrong signature") << "/dl/a.run" << "other" << -1 << "Failed to verify download" << "";
    QTest::newRow("empty signature") << "/dl/a.run" << "" << -1 << "Failed to verify download"
                                     << "Signature has invalid length";
    QTest::newRow("truncated") << "/dl/a.run" << "good" << 1000 << "" << "";
    QTest::newRow("server error") << "/missing/a.run" << "good" << -1 << "" << "";
    QTest::newRow("no file name") << "/dl/" << "good" << -1 << "Failed to save update" << "";
}

void TestDownloadDialog::failedDownloads()
{
    QFETCH(QString, path);
    QFETCH(QString, signature);
    QFETCH(int, cutAfter);
    QFETCH(QString, box);
    QFETCH(QString, details);
    m_server->setResponse("/dl/a.run", cutAfter >= 0 ? PreparedResponse::cut(m_installer, cutAfter)
                                                     : PreparedResponse(200, m_installer));
    m_server->setResponse("/dl/", {200, m_installer});
    m_server->setResponse("/missing/a.run", {404, "not here"});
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
    // Transfer errors use the toolkit's own box, titled with the failure.
    if (box.isEmpty()) {
        QCOMPARE(m_boxes->boxes[0].title, QString("Download failed"));
    } else {
        QCOMPARE(m_boxes->boxes[0].text, box);
    }
    if (!details.isEmpty())
        QCOMPARE(m_boxes->boxes[0].details, details);
    QVERIFY(m_started.isEmpty());
    QCOMPARE(savedFiles(), QStringList());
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
}

void TestDownloadDialog::progressLabel()
{
    m_server->setResponse("/dl/slow.run", PreparedResponse::never());
    DownloadDialog *dialog = startDownload("/dl/slow.run", m_signature);
    dialog->downloadProgress(512, 1536);
    QCOMPARE(dialog->findChild<QLabel *>("progressLabel")->text(),
             dialog->locale().formattedDataSize(512, 2, QLocale::DataSizeIecFormat) + " / 1.50 KiB");
    QVERIFY(!dialog->findChild<QLabel *>("progressLabel")->text().contains("0.50"));
}

QTEST_MAIN(TestDownloadDialog)
#include "tst_downloaddialog.moc"
