#include "forkedchild.h"
#include "globalsettings.h"
#include "gsettings.h"
#include "glogserver.h"
#include "immutablefolder.h"
#include "pathat.h"
#include "plainfiles.h"
#include "scopedenvironment.h"
#include "settingsondisk.h"
#include "sidenames.h"
#include "unprivileged.h"

#include <QColor>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QLockFile>
#include <QMutex>
#include <QPointF>
#include <QRandomGenerator>
#include <QRect>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <ctime>
#include <cmath>
#include <limits>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <dlfcn.h>
#include <unistd.h>

namespace {

// One framework key: how its accessors read and write it, its default and a stored sample.
struct Accessor
{
    std::function<QVariant(GSettings &)> read;
    std::function<void(GSettings &, const QVariant &)> write;
    QVariant defaultValue;
    QVariant sample;
};

void store(GSettings &s, const QString &key, const QVariant &v)
{
    s.setValue(key, v);
}

const QList<Accessor> &accessors()
{
    static const QList<Accessor> list = {
        {[](GSettings &s) { return QVariant(s.sendStatisticsEnabled()); },
         [](GSettings &s, const QVariant &v) { s.setSendStatisticsEnabled(v.toBool()); }, false, true},
        {[](GSettings &s) { return QVariant(s.statisticsUuid()); },
         [](GSettings &s, const QVariant &v) { s.setStatisticsUuid(v.toString()); }, QString(),
         QString("{1234}")},
        {[](GSettings &s) { return QVariant(s.recentFiles()); },
         [](GSettings &s, const QVariant &v) { store(s, "recentFileList", v); }, QStringList(),
         QStringList{"/a.okr", "/b.okr"}},
        {[](GSettings &s) { return QVariant(s.openFileList()); },
         [](GSettings &s, const QVariant &v) { s.setOpenFileList(v.toStringList()); }, QStringList(),
         QStringList{"/x.okr", "/y.okr"}},
        {[](GSettings &s) { return QVariant(s.reopenLastProjects()); },
         [](GSettings &s, const QVariant &v) { s.setReopenLastProjects(v.toBool()); }, true, false},
        {[](GSettings &s) { return QVariant(s.isFirstStart()); },
         [](GSettings &s, const QVariant &v) { store(s, "firstStart", v); }, true, false},
        {[](GSettings &s) { return QVariant(s.firstStartDate()); },
         [](GSettings &s, const QVariant &v) { store(s, "firstStartDate", v); }, QDate(),
         QDate(2024, 2, 29)},
        {[](GSettings &s) { return QVariant(s.autoUpdatesEnabled()); },
         [](GSettings &s, const QVariant &v) { s.setAutoUpdatesEnabled(v.toBool()); }, true, false},
        {[](GSettings &s) { return QVariant(s.betaUpdatesEnabled()); },
         [](GSettings &s, const QVariant &v) { s.setBetaUpdatesEnabled(v.toBool()); }, false, true},
        {[](GSettings &s) { return QVariant(s.skippedVersions()); },
         [](GSettings &s, const QVariant &v) { store(s, "updater/skippedversions", v); },
         QStringList(), QStringList{"2.0.1", "2.0.2"}},
        {[](GSettings &s) { return QVariant(s.crashLoggerLastCheck()); },
         [](GSettings &s, const QVariant &v) { s.setCrashLoggerLastCheck(v.toDateTime()); },
         QVariant(), QDateTime(QDate(2023, 5, 1), QTime(12, 30))},
        {[](GSettings &s) { return QVariant(s.feedbackMail()); },
         [](GSettings &s, const QVariant &v) { s.setFeedbackMail(v.toString()); }, QString(),
         QString("me@example.org")},
        {[](GSettings &s) { return QVariant(s.uiLanguage()); },
         [](GSettings &s, const QVariant &v) { s.setUiLanguage(v.toString()); }, QString(),
         QString("de")},
        {[](GSettings &s) { return QVariant(s.usageCounter("publish")); },
         [](GSettings &s, const QVariant &v) { store(s, "usageStatistics/publish", v); }, 0, 7},
        {[](GSettings &s) { return QVariant(s.testValue("banner")); },
         [](GSettings &s, const QVariant &v) { s.setTestValue("banner", v.toString()); }, QString(),
         QString("shown")},
    };
    return list;
}

// The runtime folder of the test process, in memory and the user's alone as the system makes it:
// set before the first settings object, so that every settings write of the process and of its
// children makes its scratch folder there.
class OwnRuntimeFolder
{
public:
    static QString path()
    {
        static QTemporaryDir dir(QStringLiteral("/dev/shm/tst_gsettings-runtime-XXXXXX"));
        return dir.path();
    }
    static bool make()
    {
        if (path().isEmpty() || !QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return false;
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path()));
        return true;
    }
    static QString filePath(const QString &name) { return path() + QLatin1Char('/') + name; }
    // What the runtime folder holds besides the scratch folder of this process.
    static QStringList othersNames()
    {
        const QString own = QString("ostrel-settings-%1-").arg(QCoreApplication::applicationPid());
        QStringList names = PlainFiles::namesIn(path());
        names.erase(std::remove_if(names.begin(), names.end(), [&own](const QString &name) { return name.startsWith(own); }),
                    names.end());
        return names;
    }
};

// What Qt's own settings code reads back for value written under key, through a file of its own.
QVariant asReadByQt(const QString &key, const QVariant &value)
{
    QTemporaryDir dir;
    {
        QSettings writer(dir.filePath("written.ini"), QSettings::IniFormat);
        writer.setValue(key, value);
    }
    QFile::copy(dir.filePath("written.ini"), dir.filePath("read.ini"));
    return QSettings(dir.filePath("read.ini"), QSettings::IniFormat).value(key);
}

} // namespace

namespace {

// What the test does once, right after a rename gives renamedOnto its new content.
std::string renamedOnto;
std::function<void()> afterRenamedOnto;

} // namespace

extern "C" int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned int flags) noexcept
{
    using Rename = int (*)(int, const char *, int, const char *, unsigned int);
    static const auto real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "renameat2"));
    const int renamed = real(fromFolder, from, toFolder, to, flags);
    if (renamed == 0 && afterRenamedOnto && pathAt(toFolder, to) == renamedOnto)
        std::exchange(afterRenamedOnto, nullptr)();
    return renamed;
}

class TestGSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void accessors_data();
    void accessors();
    void crashCheckDefaultsToNow();
    void groups();
    void endGroupWithoutGroup();
    void allKeysSorted();
    void removeAllExcept();
    void flushKeepsBookkeeping();
    void cacheKey_data();
    void cacheKey();
    void removeOfGroup_data();
    void removeOfGroup();
    void cacheIsNeverWritten();
    void cacheAllKeysBelowGroup();
    void recentFiles();
    void firstStart();
    void listsAppendUnlessPresent();
    void usageCounter();
    void trackingAgreement();
    void globalSettingsShareStore();
    void settingsFile();
    void writtenValues_data();
    void writtenValues();
    void writeMergesOtherWriters();
    void writesThroughLink();
    void secondObjectWritesNothing_data();
    void secondObjectWritesNothing();
    void removalOnFreshAccount();
    void readWhileWriteWaitsForLock();
    void anotherWritersChangeIsRead();
    void livingObjectReadsProcessWrites();
    void otherWriterRightAfterWrite();
    void threadsReadWholeVersions();
    void oddLinesThenEveryWrite_data();
    void oddLinesThenEveryWrite();
    void nanThenEveryWrite();
    void writeWithoutTemporaryFolder();
    void flushOfHandEditedFile();
    void oneRoadForTheFile_data();
    void oneRoadForTheFile();
    void unchangedWriteSweepsLeftovers();
    void killedWritersScratchGoes_data();
    void killedWritersScratchGoes();
    void eightWritersLoseNoKey();
    void oddValueBlocksNothing_data();
    void oddValueBlocksNothing();
    void randomValuesAreWritten();
    void scratchNeverInAnotherUsersFolder_data();
    void scratchNeverInAnotherUsersFolder();
    void resetCostsLikeQtsOwn();

private:
    static QStringList storedKeys() { return QSettings().allKeys(); }
};

void TestGSettings::initTestCase()
{
    QVERIFY2(OwnRuntimeFolder::make(), "no runtime folder in memory (/dev/shm) for the test");
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName("OstrelTest");
    QCoreApplication::setApplicationName("tst_gsettings");
}

void TestGSettings::init()
{
    QSettings().clear();
}

void TestGSettings::cleanup()
{
    GSettingsBase::setCacheEnabled(false);
    GSettingsBase::setSettingsFile(QString());
    QSettings().clear();
}

void TestGSettings::accessors_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("index");
    const QStringList keys = {"sendStatisticsEnabled", "statisticsUUID", "recentFileList",
                              "openFileList", "reopenLastProjects", "firstStart", "firstStartDate",
                              "autoUpdatesEnabled", "enableBetaUpdates", "updater/skippedversions",
                              "crashlogger-last-check", "feedBack.mail", "uiLanguage",
                              "usageStatistics/publish", "test/banner"};
    QCOMPARE(keys.size(), ::accessors().size());
    for (int i = 0; i < keys.size(); ++i)
        QTest::newRow(qPrintable(keys.at(i))) << keys.at(i) << i;
}

void TestGSettings::accessors()
{
    QFETCH(QString, key);
    QFETCH(int, index);
    const Accessor &accessor = ::accessors().at(index);

    GSettings settings;
    if (accessor.defaultValue.isValid())
        QCOMPARE(accessor.read(settings), accessor.defaultValue);
    QVERIFY(!settings.contains(key));

    accessor.write(settings, accessor.sample);
    settings.sync();
    QCOMPARE(QSettings().value(key), asReadByQt(key, accessor.sample));
    QCOMPARE(accessor.read(settings), accessor.sample);
    QCOMPARE(accessor.read(*std::make_unique<GSettings>()), accessor.sample);
}

void TestGSettings::crashCheckDefaultsToNow()
{
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime read = GSettings().crashLoggerLastCheck();
    QVERIFY(read >= before && read <= QDateTime::currentDateTime());
}

void TestGSettings::groups()
{
    {
        GSettings settings;
        settings.beginGroup("test");
        settings.setValue("k", 5);
        QVERIFY(settings.contains("k"));
        settings.beginGroup("inner");
        settings.setValue("k", 6);
        settings.endGroup();
        settings.endGroup();
        QVERIFY(!settings.contains("k"));
        QCOMPARE(settings.value("test/k").toInt(), 5);
        QCOMPARE(settings.value("test/inner/k").toInt(), 6);
    }
    QCOMPARE(GSettings().value("test/k").toInt(), 5);
    QVERIFY(GSettings().hasTestValue("k"));
    QCOMPARE(GSettings().testValue("k"), QString("5"));
}

void TestGSettings::endGroupWithoutGroup()
{
    GSettings settings;
    settings.endGroup();
    settings.beginGroup("g");
    settings.endGroup();
    settings.endGroup();
    settings.setValue("top", 1);
    settings.sync();
    QCOMPARE(QSettings().value("top").toInt(), 1);
}

void TestGSettings::allKeysSorted()
{
    GSettings settings;
    for (const char *key : {"b", "updater/skippedversions", "B", "a", "updater/Later", "Z"})
        settings.setValue(key, 1);
    QCOMPARE(settings.allKeys(),
             QStringList({"B", "Z", "a", "b", "updater/Later", "updater/skippedversions"}));
    settings.beginGroup("updater");
    QCOMPARE(settings.allKeys(), QStringList({"Later", "skippedversions"}));
    settings.endGroup();
}

void TestGSettings::removeAllExcept()
{
    GSettings settings;
    for (const char *key : {"keep1", "keep2", "drop", "group/drop", "group/sub/drop"})
        settings.setValue(key, 1);
    settings.removeAllExcept({"keep1", "keep2", "missing1", "missing2"});
    settings.sync();
    QCOMPARE(storedKeys(), QStringList({"keep1", "keep2"}));
}

void TestGSettings::flushKeepsBookkeeping()
{
    QCOMPARE(GSettings::keysKeptOnFlush(),
             QStringList({"firstStart", "firstStartDate", "statisticsUUID"}));
    {
        GSettings settings;
        QVERIFY(settings.consumeFirstStart());
        settings.setStatisticsUuid("{abc}");
        settings.addRecentFile("/p/a.okr");
        settings.setValue("trackingSession", "s1");
        GlobalSettings().setValue("customExporterPath", "/exporters");
        GlobalSettings().setValue("tracer/threshold", 64);
    }
    GSettings().removeAllExcept(GSettings::keysKeptOnFlush());
    QCOMPARE(storedKeys(), QStringList({"firstStart", "firstStartDate", "statisticsUUID"}));
    QCOMPARE(GSettings().statisticsUuid(), QString("{abc}"));
}

void TestGSettings::cacheKey_data()
{
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("top") << QStringList() << "a" << "a";
    QTest::newRow("top path") << QStringList() << "x/a" << "x/a";
    QTest::newRow("two groups") << QStringList{"x", "y"} << "a" << "x/y/a";
    QTest::newRow("group prefix") << QStringList{"x", "y"} << QString() << "x/y/";
    QTest::newRow("slashes folded") << QStringList{"x"} << "/a" << "x/a";
    QTest::newRow("leading slash") << QStringList() << "/a" << "a";
    QTest::newRow("empty") << QStringList() << QString() << QString();
}

void TestGSettings::cacheKey()
{
    QFETCH(QStringList, groups);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    GSettings settings;
    for (const QString &group : groups)
        settings.beginGroup(group);
    QCOMPARE(settings.cacheKey(key), expected);
}

void TestGSettings::removeOfGroup_data()
{
    QTest::addColumn<bool>("cache");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("store") << false << QStringList{"other"};
    QTest::newRow("cache") << true << QStringList{"g/a", "g/b", "other"};
}

void TestGSettings::removeOfGroup()
{
    QFETCH(bool, cache);
    QFETCH(QStringList, left);
    {
        QSettings store;
        store.setValue("g/a", 1);
        store.setValue("g/b", 2);
        store.setValue("other", 3);
    }
    GSettingsBase::setCacheEnabled(cache);
    GSettings settings;
    settings.remove("g");
    QCOMPARE(settings.allKeys(), left);
}

void TestGSettings::cacheIsNeverWritten()
{
    GSettings().setValue("kept", "stored");
    GSettingsBase::setCacheEnabled(true);
    QVERIFY(GSettingsBase::isCacheEnabled());
    {
        GSettings settings;
        QCOMPARE(settings.value("kept").toString(), QString("stored"));
        settings.setValue("kept", "cached");
        settings.setValue("fresh", 1);
        settings.sync();
        QCOMPARE(GSettings().value("kept").toString(), QString("cached"));
        QVERIFY(GSettings().contains("fresh"));
    }
    QCOMPARE(QSettings().value("kept").toString(), QString("stored"));
    QVERIFY(!QSettings().contains("fresh"));

    GSettingsBase::setCacheEnabled(false);
    QCOMPARE(GSettings().value("kept").toString(), QString("stored"));
    QVERIFY(!GSettings().contains("fresh"));
}

void TestGSettings::cacheAllKeysBelowGroup()
{
    {
        QSettings store;
        store.setValue("tracer/b", 1);
        store.setValue("tracer/a/deep", 1);
        store.setValue("tracerX", 1);
        store.setValue("firstStart", false);
    }
    GSettingsBase::setCacheEnabled(true);
    GSettings settings;
    settings.beginGroup("tracer");
    QCOMPARE(settings.allKeys(), QStringList({"a/deep", "b"}));
    settings.removeAllExcept({"b"});
    settings.endGroup();
    QCOMPARE(settings.allKeys(), QStringList({"firstStart", "tracer/b", "tracerX"}));
    QVERIFY(!settings.isFirstStart());
}

void TestGSettings::recentFiles()
{
    GSettings settings;
    QCOMPARE(settings.mostRecentFile(), QString());
    QVERIFY(settings.mostRecentFile().isNull());
    for (const char *path : {"/1", "/2", "/3", "/4", "/5", "/6"})
        settings.addRecentFile(path);
    QCOMPARE(settings.recentFiles(), QStringList({"/6", "/5", "/4", "/3", "/2"}));
    settings.addRecentFile("/3");
    QCOMPARE(settings.recentFiles(), QStringList({"/3", "/6", "/5", "/4", "/2"}));
    settings.addRecentFile("/A");
    settings.addRecentFile("/a");
    QCOMPARE(settings.recentFiles(), QStringList({"/a", "/A", "/3", "/6", "/5"}));
    QCOMPARE(settings.mostRecentFile(), QString("/a"));
    settings.clearRecentFiles();
    QVERIFY(settings.recentFiles().isEmpty());
    QVERIFY(settings.contains("recentFileList"));
}

void TestGSettings::firstStart()
{
    GSettings settings;
    QVERIFY(settings.isFirstStart());
    QVERIFY(settings.isFirstStart());
    QVERIFY(storedKeys().isEmpty());
    QVERIFY(!settings.firstStartDate().isValid());

    QVERIFY(settings.consumeFirstStart());
    QCOMPARE(settings.firstStartDate(), QDate::currentDate());
    QVERIFY(!GSettings().consumeFirstStart());
    QVERIFY(!GSettings().isFirstStart());

    GSettings().setValue("firstStart", "true");
    QVERIFY(GSettings().isFirstStart());
}

void TestGSettings::listsAppendUnlessPresent()
{
    GSettings settings;
    settings.addSkippedVersion("2.1.1");
    settings.addSkippedVersion("2.1.2");
    settings.addSkippedVersion("2.1.1");
    QCOMPARE(settings.skippedVersions(), QStringList({"2.1.1", "2.1.2"}));

    QVERIFY(settings.isNewHelpItem("intro"));
    settings.setHelpItemDisplayed("intro");
    settings.setHelpItemDisplayed("intro");
    settings.setHelpItemDisplayed("Intro");
    QVERIFY(!settings.isNewHelpItem("intro"));
    settings.sync();
    QCOMPARE(QSettings().value("displayedHelpItems").toStringList(), QStringList({"intro", "Intro"}));
}

void TestGSettings::usageCounter()
{
    GSettings settings;
    QCOMPARE(settings.incrementUsageCounter("publish"), 1);
    QCOMPARE(settings.incrementUsageCounter("publish"), 2);
    QCOMPARE(settings.usageCounter("publish"), 2);
    QCOMPARE(settings.usageCounter("open"), 0);
}

void TestGSettings::trackingAgreement()
{
    GSettings settings;
    QVERIFY(!settings.trackingAgreementPresented("terms"));
    settings.addTrackingAgreementPresented("terms");
    settings.addTrackingAgreementPresented("terms");
    QVERIFY(settings.trackingAgreementPresented("terms"));
    QVERIFY(!settings.trackingAgreementPresented("other terms"));
    // MD5 of "terms" in lower-case hexadecimal.
    settings.sync();
    QCOMPARE(QSettings().value("trackingAgreementPresented").toStringList(),
             QStringList({"6f493bf6f3beb9d46a9c649d2f7ddd29"}));
}

void TestGSettings::globalSettingsShareStore()
{
    GlobalSettings().setValue("main/lastImportFileName", "/in.png");
    QCOMPARE(GSettings().value("main/lastImportFileName").toString(), QString("/in.png"));
    GSettings().setValue("gridColor1", "#ff0000");
    QCOMPARE(GlobalSettings().value("gridColor1").toString(), QString("#ff0000"));

    QCOMPARE(GlobalSettings().customExporterPath(), QString());
    GSettings().setValue("customExporterPath", "/my exporters");
    QCOMPARE(GlobalSettings().customExporterPath(), QString("/my exporters"));
}

void TestGSettings::settingsFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("alt.ini");
    GSettingsBase::setSettingsFile(file);
    GSettings().setValue("lastExporter", "box2d");
    GSettingsBase::setSettingsFile(QString());
    QVERIFY(!GSettings().contains("lastExporter"));
    QCOMPARE(QSettings(file, QSettings::IniFormat).value("lastExporter").toString(),
             QString("box2d"));
}

namespace {

// What a settings file holds on disk under key.
QVariant valueOnDisk(const QString &file, const QString &key)
{
    return SettingsOnDisk::values(file).value(key);
}

} // namespace

// Values of every kind the program stores are written and kept: the check of the written file
// never takes a whole write for a cut one, and leaves nothing beside the file.
void TestGSettings::writtenValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("bool") << "sendStatisticsEnabled" << QVariant(true);
    QTest::newRow("int") << "usageStatistics/publish" << QVariant(42);
    QTest::newRow("double") << "tracer/tolerance" << QVariant(0.1);
    QTest::newRow("escapes") << "feedBack.mail" << QVariant(QString("a=b; c,d \"q\"\n\t\\ \u00e4\u4e2d"));
    QTest::newRow("empty-text") << "uiLanguage" << QVariant(QString());
    QTest::newRow("list") << "recentFileList" << QVariant(QStringList{"/a b.okr", "/c,d.okr"});
    QTest::newRow("list-of-one") << "openFileList" << QVariant(QStringList{"/a.okr"});
    QTest::newRow("empty-list") << "displayedHelpItems" << QVariant(QStringList());
    QTest::newRow("bytes") << "windowSettings/geometry" << QVariant(QByteArray("\0\x01\xff\n", 4));
    QTest::newRow("date") << "firstStartDate" << QVariant(QDate(2026, 12, 16));
    QTest::newRow("date-time") << "crashlogger-last-check"
                               << QVariant(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
    QTest::newRow("rect") << "tracer/area" << QVariant(QRect(1, 2, 3, 4));
    QTest::newRow("colour") << "gridColor1" << QVariant(QColor(255, 0, 0, 128));
    QTest::newRow("general-group") << "General/x" << QVariant(QString("in a group named General"));
    QTest::newRow("odd-key") << "key with spaces/\u00e4=;" << QVariant(QString("v"));
    QTest::newRow("removed") << "firstStart" << QVariant();
}

void TestGSettings::writtenValues()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);

    QTemporaryDir dir;
    const QString file = dir.filePath("Ostrel.conf");
    GSettingsBase::setSettingsFile(file);
    {
        GSettings settings;
        settings.setValue("firstStart", false);
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }
    {
        GSettings settings;
        settings.beginGroup("test");
        settings.setValue("inGroup", "kept");
        settings.endGroup();
        if (value.isValid())
            settings.setValue(key, value);
        else
            settings.remove(key);
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
        QCOMPARE(settings.value(key), value);
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"Ostrel.conf"});
    QVariant stored = valueOnDisk(file, key);
    if (value.metaType() == QMetaType::fromType<QStringList>() && value.toStringList().isEmpty()) {
        // The store writes an empty list as no value.
        QVERIFY(stored.toStringList().isEmpty());
    } else {
        if (value.isValid() && stored.metaType() != value.metaType())
            QVERIFY(stored.convert(value.metaType()));
        QCOMPARE(stored, value);
    }
    QCOMPARE(valueOnDisk(file, "test/inGroup").toString(), QString("kept"));
}

// Another writer's keys, written between this object's reads and its write, are merged into the
// file, and that is not taken for a cut write.
void TestGSettings::writeMergesOtherWriters()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Ostrel.conf");
    // A second name for the file gives a settings object that reads and writes on its own, as
    // one in another process does.
    QVERIFY(QFile::link(file, dir.filePath("other.conf")));
    GSettingsBase::setSettingsFile(file);
    GSettings settings;
    settings.setValue("uiLanguage", "de");
    {
        QSettings other(dir.filePath("other.conf"), QSettings::IniFormat);
        other.setValue("feedBack.mail", "a@b.c");
        other.sync();
        QCOMPARE(other.status(), QSettings::NoError);
    }
    settings.sync();
    QCOMPARE(settings.status(), QSettings::NoError);
    QCOMPARE(valueOnDisk(file, "uiLanguage").toString(), QString("de"));
    QCOMPARE(valueOnDisk(file, "feedBack.mail").toString(), QString("a@b.c"));
}

void TestGSettings::writesThroughLink()
{
    // The user keeps the settings in a dotfiles folder and links them into place; editors that
    // were killed while they wrote left their side names there, and the user has a backup of their
    // own. A kept copy that is still the settings file and a staged file go, whatever file they
    // were for; a kept copy that differs from the file holds an earlier content of a file that a
    // rename left whole, and goes once the settings file is written whole.
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("dotfiles")) && QDir().mkpath(dir.filePath("config")));
    const QString target = dir.filePath("dotfiles/Ostrel.conf");
    const QString link = dir.filePath("config/Ostrel.conf");
    {
        QSettings earlier(target, QSettings::IniFormat);
        earlier.setValue("uiLanguage", "fr");
    }
    QVERIFY(QFile::link("../dotfiles/Ostrel.conf", link));
    const qint64 gone = endedProcess();
    QCOMPARE(::link(QFile::encodeName(target).constData(),
                     QFile::encodeName(dir.filePath("dotfiles/" + SideNameOf{gone}(target, SideFiles::Kind::Kept))).constData()),
             0);
    const QString keptCopy = SideNameOf{gone, false, false, false, 8}(target, SideFiles::Kind::Kept);
    for (const QString &name : {keptCopy, SideNameOf{gone}(target, SideFiles::Kind::Check),
                                SideNameOf{gone}(dir.filePath("dotfiles/other.conf"), SideFiles::Kind::Staged)})
        QVERIFY(QFile::copy(target, dir.filePath("dotfiles/" + name)));
    QVERIFY(QFile::copy(target, dir.filePath("dotfiles/Ostrel.conf.keep-1-2")));

    GSettingsBase::setSettingsFile(link);
    for (int session = 0; session < 6; ++session) {
        GSettings settings;
        settings.setValue("usageStatistics/publish", session);
        settings.beginGroup("windowSettings");
        settings.setValue("geometry", QByteArray(1000 + session, 'g'));
        settings.endGroup();
    }
    GSettingsBase::setSettingsFile(QString());

    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(valueOnDisk(target, "usageStatistics/publish").toInt(), 5);
    QCOMPARE(valueOnDisk(target, "uiLanguage").toString(), QString("fr"));
    QCOMPARE(QDir(dir.filePath("config")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"Ostrel.conf"});
    QCOMPARE(QDir(dir.filePath("dotfiles")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList({"Ostrel.conf", "Ostrel.conf.keep-1-2"}));
}


void TestGSettings::secondObjectWritesNothing_data()
{
    QTest::addColumn<QString>("second");

    QTest::newRow("settings") << "GSettings";
    QTest::newRow("global-settings") << "GlobalSettings";
    QTest::newRow("qsettings") << "QSettings";
}

// While one settings object holds a change it has not written, another one on the same file,
// made and gone, writes nothing: the change reaches the file only through the write of its own
// object, checked.
void TestGSettings::secondObjectWritesNothing()
{
    QFETCH(QString, second);

    QTemporaryDir dir;
    const QString file = dir.filePath("Ostrel.conf");
    const QByteArray earlier = "[General]\nkept=earlier\n";
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(earlier);
    }
    GSettingsBase::setSettingsFile(file);
    GSettings first;
    first.setValue("uiLanguage", "de");
    if (second == "GSettings") {
        GSettings other;
        QCOMPARE(other.value("uiLanguage").toString(), QString("de"));
    } else if (second == "GlobalSettings") {
        GlobalSettings other;
        QCOMPARE(other.value("kept").toString(), QString("earlier"));
    } else {
        QSettings other(file, QSettings::IniFormat);
        QCOMPARE(other.value("kept").toString(), QString("earlier"));
    }
    QCoreApplication::sendPostedEvents();
    QCOMPARE(PlainFiles::contents(file), earlier);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"Ostrel.conf"});

    // Another process writes the file meanwhile: the held change is still a change, merged into
    // what that writer left.
    PlainFiles::make(file + ".other", "[General]\nkept=earlier\nother=by another writer\n");
    QVERIFY(::rename(QFile::encodeName(file + ".other").constData(), QFile::encodeName(file).constData()) == 0);
    first.sync();
    QCOMPARE(first.failureText(), QString());
    QCOMPARE(SettingsOnDisk::values(file),
             (QMap<QString, QVariant>{{"kept", "earlier"}, {"other", "by another writer"}, {"uiLanguage", "de"}}));
}

// Removing a key where there is no settings file yet has nothing to write, and nothing fails.
void TestGSettings::removalOnFreshAccount()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("config/Ostrel.conf");
    const QString log = dir.filePath("log.txt");
    GLogServer::instance()->setLogFile(log);
    GSettingsBase::setSettingsFile(file);
    {
        GSettings settings;
        settings.remove("recentFileList");
        settings.sync();
        QCOMPARE(settings.failureText(), QString());
        QCOMPARE(settings.status(), QSettings::NoError);
    }
    GLogServer::instance()->setLogFile(QString());
    QVERIFY(!QFileInfo::exists(file));
    QCOMPARE(PlainFiles::contents(log), QByteArray());
}

// A write that waits for the lock another process holds on the settings file holds up no read on
// another thread; it goes through once that process is gone.
void TestGSettings::readWhileWriteWaitsForLock()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Ostrel.conf");
    PlainFiles::make(file, "[General]\nkept=earlier\n");
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        QLockFile lock(file + ".lock");
        if (lock.lock() && ::write(ready[1], "1", 1) == 1)
            ::pause();
        ::_exit(1);
    }
    ::close(ready[1]);
    char locked = 0;
    QCOMPARE(::read(ready[0], &locked, 1), 1);
    ::close(ready[0]);

    std::atomic<bool> writing{false};
    std::atomic<bool> written{false};
    std::atomic<bool> read{false};
    QString failure;
    QString seen;
    std::thread writer;
    std::thread reader;
    const auto cleanup = qScopeGuard([&] {
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        if (writer.joinable())
            writer.join();
        if (reader.joinable())
            reader.join();
        GSettingsBase::setSettingsFile(QString());
    });
    GSettingsBase::setSettingsFile(file);
    writer = std::thread([&] {
        GSettings settings;
        settings.setValue("uiLanguage", "de");
        writing = true;
        settings.sync();
        failure = settings.failureText();
        written = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(writing, 20000);
    // Time for the writer to reach the lock; where a loaded machine lets the read come first,
    // the row proves less, never fails.
    QThread::msleep(300);
    reader = std::thread([&] {
        seen = GSettings().value("kept").toString();
        read = true;
    });
    // Far below the half minute the writer waits for a lock of a process that runs.
    QTRY_VERIFY_WITH_TIMEOUT(read, 20000);
    QCOMPARE(seen, QString("earlier"));
    QVERIFY(!written);

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    writer.join();
    QCOMPARE(failure, QString());
    QCOMPARE(valueOnDisk(file, "uiLanguage").toString(), QString("de"));
    QCOMPARE(valueOnDisk(file, "kept").toString(), QString("earlier"));
}

// An object made after another writer changed the file reads what it holds now, and so does one
// that lived across the change once it is synced, as Qt's own settings objects do.
void TestGSettings::anotherWritersChangeIsRead()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Ostrel.conf");
    PlainFiles::make(file, "[General]\nkept=earlier\n");
    GSettingsBase::setSettingsFile(file);
    QCOMPARE(GSettings().value("kept").toString(), QString("earlier"));
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(GSettings().value("kept").toString(), QString("earlier"));
        QCOMPARE(GlobalSettings().allKeys(), QStringList{"kept"});
    }
    GSettings().setValue("uiLanguage", "de");
    QCOMPARE(GSettings().uiLanguage(), QString("de"));

    PlainFiles::make(file, "[General]\nkept=by another writer\nuiLanguage=de\n");
    QCOMPARE(GSettings().value("kept").toString(), QString("by another writer"));
    QCOMPARE(GSettings().value("kept").toString(), QString("by another writer"));
}

// An object that lives while another one of the process writes the same key again and again reads
// each new value at once, however fast the values of one length follow each other.
void TestGSettings::livingObjectReadsProcessWrites()
{
    QTemporaryDir dir;
    GSettingsBase::setSettingsFile(dir.filePath("Ostrel.conf"));
    GSettings living;
    for (int i = 0; i < 50; ++i) {
        const QString value = QString::number(i % 10);
        {
            GSettings writer;
            writer.setValue("usageStatistics/publish", value);
        }
        QCOMPARE(living.value("usageStatistics/publish").toString(), value);
        QCOMPARE(GSettings().value("usageStatistics/publish").toString(), value);
    }
}

// A hand edit that replaces the file right after a write reached it stays, and the next look
// reads it, not the copy of what was written.
void TestGSettings::otherWriterRightAfterWrite()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Ostrel.conf");
    PlainFiles::make(file, "[General]\nuiLanguage=en\n");
    GSettingsBase::setSettingsFile(file);
    QCOMPARE(GSettings().value("uiLanguage").toString(), QString("en"));
    renamedOnto = QFileInfo(file).canonicalFilePath().toStdString();
    afterRenamedOnto = [&file] {
        PlainFiles::make(file + ".edit", "[General]\nuiLanguage=fr\nother=by hand\n");
        QVERIFY(::rename(QFile::encodeName(file + ".edit").constData(), QFile::encodeName(file).constData()) == 0);
    };
    {
        GSettings settings;
        settings.setValue("uiLanguage", "de");
        settings.sync();
        QCOMPARE(settings.failureText(), QString());
    }
    QVERIFY2(!afterRenamedOnto, "the write never renamed its text onto the file");
    QCOMPARE(PlainFiles::contents(file), QByteArray("[General]\nuiLanguage=fr\nother=by hand\n"));
    QCOMPARE(GSettings().value("other").toString(), QString("by hand"));
    QCOMPARE(GSettings().value("uiLanguage").toString(), QString("fr"));
}

// Readers on four threads while another process rewrites the file, its versions of two lengths:
// each reader sees one whole version, never the copy half taken up.
void TestGSettings::threadsReadWholeVersions()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Ostrel.conf");
    constexpr int keys = 1000;
    const auto version = [](int serial) {
        const QByteArray value = QByteArray::number(serial) + (serial % 2 ? QByteArray(60, 'x') : QByteArray());
        QByteArray text = "[General]\n";
        for (int k = 0; k < keys; ++k)
            text += "key" + QByteArray::number(k) + "=" + value + "\n";
        return text;
    };
    PlainFiles::make(file, version(0));
    GSettingsBase::setSettingsFile(file);
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    QStringList faults;
    QMutex faultsMutex;
    QList<QThread *> readers;
    for (int t = 0; t < 4; ++t) {
        readers.append(QThread::create([&] {
            while (!done) {
                // Another thread's look may take up a newer version between two reads of one
                // object: each value is some whole version's.
                const GSettings settings;
                const QStringList found = settings.allKeys();
                QString odd = found.size() == keys ? QString() : QString("%1 keys").arg(found.size());
                for (const QString &key : {found.value(0), found.value(keys / 2), found.value(keys - 1)}) {
                    const QString value = settings.value(key).toString();
                    const qsizetype digits = value.indexOf('x') < 0 ? value.size() : value.indexOf('x');
                    bool number = false;
                    const int serial = value.left(digits).toInt(&number);
                    if (!key.startsWith("key") || !number || value.mid(digits) != QString(serial % 2 ? 60 : 0, 'x'))
                        odd = QString("%1=%2").arg(key, value.left(80));
                }
                if (!odd.isEmpty()) {
                    QMutexLocker locker(&faultsMutex);
                    faults.append(odd);
                }
                ++reads;
            }
        }));
        readers.last()->start();
    }
    QDeadlineTimer bound(120000);
    for (int serial = 1; serial <= 200 && !bound.hasExpired(); ++serial) {
        const QString other = file + ".other";
        PlainFiles::make(other, version(serial));
        // One step, as writers replace it: the file is never missing.
        QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()) == 0);
        for (const int before = reads; reads < before + 1 && !bound.hasExpired();)
            QThread::yieldCurrentThread();
    }
    done = true;
    for (QThread *reader : std::as_const(readers)) {
        QVERIFY(reader->wait(QDeadlineTimer(30000)));
        delete reader;
    }
    QVERIFY2(!bound.hasExpired(), "the readers did not keep up within two minutes");
    QVERIFY2(faults.isEmpty(), qPrintable(QString("%1 torn reads, first: %2").arg(faults.size()).arg(faults.value(0))));
}

// A hand-edited file with lines that Qt reads its own way (what Qt's reader of Qt 6.4 takes from
// each is in the row): every later write succeeds, and the file keeps those keys as Qt read them.
void TestGSettings::oddLinesThenEveryWrite_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("keysByQt");
    QTest::addColumn<QVariantMap>("valuesByQt");

    const auto row = [](const char *name, const QByteArray &text, const QStringList &keys, const QVariantMap &values) {
        QTest::newRow(name) << text << keys << values;
    };
    row("escape-before-equals", "[General]\na\\=b=c\n", {"a/=b"}, {{"a/=b", "c"}});
    row("empty-key", "[tracer]\n=c\nzoom=2\n", {"tracer/", "tracer/zoom"}, {{"tracer/zoom", "2"}});
    row("key-at-the-top-with-a-slash", "/a=1\n[]\nb=2\n", {"/a", "/b"}, {});
    row("quoted-key", "\"a=b\"=c\n", {"\"a=b\""}, {{"\"a=b\"", "c"}});
    row("comments-mark-crlf", "\xef\xbb\xbf; made by hand\r\nuiLanguage=fr\r\n[updater]\r\nskippedversions=2.0, 2.1\r\n",
        {"uiLanguage", "updater/skippedversions"},
        {{"uiLanguage", "fr"}, {"updater/skippedversions", QStringList{"2.0", "2.1"}}});
    row("continuation-and-quotes", "feedBack.mail=a\\\n@b.c\nx=\"1;2\"\n", {"feedBack.mail", "x"},
        {{"feedBack.mail", "a@b.c"}, {"x", "1;2"}});
    row("percent-general", "[%General]\nx=1\n[General]\ny=2\n", {"General/x", "y"}, {{"General/x", "1"}, {"y", "2"}});
    row("binary-int", "[General]\ncount=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n", {"count"}, {{"count", 5}});
    row("vertical-tab-and-form-feed", "[tracer]\nzoom\v=2\n\fa=3\n", {"tracer/a", "tracer/zoom"},
        {{"tracer/a", "3"}, {"tracer/zoom", "2"}});
    row("line-of-no-kind", "[General]\nno value here\nkept=1\n", {"kept"}, {{"kept", "1"}});
}

void TestGSettings::oddLinesThenEveryWrite()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, keysByQt);
    QFETCH(QVariantMap, valuesByQt);

    QTemporaryDir dir;
    const QString file = dir.filePath("Ostrel.conf");
    const QString byQt = dir.filePath("by-qt.conf");
    PlainFiles::make(file, text);
    PlainFiles::make(byQt, text);
    const auto readByQt = [&dir](const QString &path) {
        const QString copy = dir.filePath("read.conf");
        QFile::remove(copy);
        QFile::copy(path, copy);
        QSettings reader(copy, QSettings::IniFormat);
        QVariantMap values;
        for (const QString &key : reader.allKeys())
            values.insert(key, key.isEmpty() ? QVariant() : reader.value(key));
        return values;
    };
    QCOMPARE(readByQt(file).keys(), keysByQt);
    GSettingsBase::setSettingsFile(file);
    QCOMPARE(GSettings().allKeys(), keysByQt);
    for (auto it = valuesByQt.cbegin(); it != valuesByQt.cend(); ++it)
        QCOMPARE(GSettings().value(it.key()), it.value());
    for (int write = 0; write < 3; ++write) {
        GSettings settings;
        settings.setValue("usageStatistics/publish", write);
        settings.sync();
        QCOMPARE(settings.failureText(), QString());
        QCOMPARE(settings.status() == QSettings::AccessError, false);
        // Qt's own settings code does the same to a file of the same text.
        QSettings qt(byQt, QSettings::IniFormat);
        qt.setValue("usageStatistics/publish", write);
    }
    // The file reads as the one Qt wrote, every key of the same value and type (QVariant takes the
    // text "5" for the number 5).
    const QVariantMap after = readByQt(file);
    const QVariantMap expected = readByQt(byQt);
    QCOMPARE(after.keys(), expected.keys());
    QCOMPARE(after.value("usageStatistics/publish"), QVariant("2"));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QCOMPARE(after.value(it.key()), it.value());
        QCOMPARE(after.value(it.key()).metaType(), it.value().metaType());
    }
}

// A value that holds a NaN is written, and so is every later value.
void TestGSettings::nanThenEveryWrite()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Ostrel.conf");
    GSettingsBase::setSettingsFile(file);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    {
        GSettings settings;
        settings.setValue("tracer/tolerance", nan);
        settings.setValue("tracer/origin", QPointF(nan, 1));
        settings.sync();
        QCOMPARE(settings.failureText(), QString());
    }
    for (int write = 0; write < 2; ++write) {
        GSettings settings;
        settings.setValue("uiLanguage", QString::number(write));
        settings.sync();
        QCOMPARE(settings.failureText(), QString());
    }
    QCOMPARE(valueOnDisk(file, "uiLanguage").toString(), QString("1"));
    QCOMPARE(valueOnDisk(file, "tracer/tolerance").toString(), QString("nan"));
    const QPointF origin = valueOnDisk(file, "tracer/origin").toPointF();
    QVERIFY(std::isnan(origin.x()));
    QCOMPARE(origin.y(), 1.0);
}

// A write whose temporary folder is missing, under a folder no one may write to, is written and
// checked all the same: nothing of it goes through the temporary folder. It runs as a user without
// special rights, since root may write anywhere, the root folder included.
void TestGSettings::writeWithoutTemporaryFolder()
{
    QTemporaryDir dir;
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(dir.path(), open));
    QVERIFY(QDir().mkpath(dir.filePath("config")) && QDir().mkpath(dir.filePath("read-only")));
    QVERIFY(QFile::setPermissions(dir.filePath("config"), open | QFile::WriteGroup | QFile::WriteOther));
    QVERIFY(QFile::setPermissions(dir.filePath("read-only"), open & ~QFile::WriteOwner));
    const auto restore = qScopeGuard([&] { QFile::setPermissions(dir.filePath("read-only"), open); });
    const QString file = dir.filePath("config/Ostrel.conf");
    const int result = runUnprivileged([&file, &dir] {
        ScopedEnvironment temporary("TMPDIR", QFile::encodeName(dir.filePath("read-only/missing")));
        GSettingsBase::setSettingsFile(file);
        GSettings settings;
        settings.setValue("uiLanguage", "de");
        settings.sync();
        const bool written = settings.failureText().isEmpty();
        GSettingsBase::setSettingsFile(QString());
        return written ? 0 : 1;
    });
    QCOMPARE(result, 0);
    QCOMPARE(valueOnDisk(file, "uiLanguage").toString(), QString("de"));
    QVERIFY(!QFileInfo::exists(dir.filePath("read-only/missing")));
}

// The reset of a hand-edited file keeps the kept keys: a key that no lookup reaches (an empty key
// at the top, an empty key in a section of a kept key's name) goes alone.
void TestGSettings::flushOfHandEditedFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Ostrel.conf");
    PlainFiles::make(file, "[General]\n=by hand\nfirstStart=false\nstatisticsUUID={abc}\nuiLanguage=fr\n"
                           "[firstStart]\n=odd\n[tracer]\nzoom=2\n");
    GSettingsBase::setSettingsFile(file);
    {
        GSettings settings;
        settings.removeAllExcept(GSettings::keysKeptOnFlush());
        settings.sync();
        QCOMPARE(settings.failureText(), QString());
    }
    const QMap<QString, QVariant> left = SettingsOnDisk::values(file);
    QCOMPARE(left.keys(), QStringList({"firstStart", "statisticsUUID"}));
    QCOMPARE(left.value("statisticsUUID").toString(), QString("{abc}"));
}

namespace {

enum class Place {
    SecondName,      // the settings file has a second hard name
    ReadOnlyFolder,  // a writable settings file in a folder that takes no new name
    ImmutableFolder, // the same, the folder marked immutable
};

ino_t inodeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

Q_DECLARE_METATYPE(Place)

void TestGSettings::oneRoadForTheFile_data()
{
    QTest::addColumn<Place>("place");
    QTest::newRow("second-hard-name") << Place::SecondName;
    QTest::newRow("read-only-folder") << Place::ReadOnlyFolder;
    QTest::newRow("immutable-folder") << Place::ImmutableFolder;
}

// The settings file takes the road of every file of the user's: where a new file would not be the
// same file to its other name, or its folder takes no new name, it is written in place, and its
// earlier content is kept until then. Its other name reads the new settings, nothing is left beside
// it, and the write tells no failure.
void TestGSettings::oneRoadForTheFile()
{
    QFETCH(Place, place);
    QTemporaryDir dir;
    const QString folder = dir.filePath("config");
    const QString file = folder + "/Ostrel.conf";
    const QString state = dir.filePath("state");
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(state));
    PlainFiles::make(file, "[General]\nkept=earlier\n[tracer]\nzoom=2\n");
    const QString other = dir.filePath("other.conf");
    if (place == Place::SecondName)
        QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()), 0);
    const ino_t inode = inodeOf(file);
    const QStringList before = namesIn(folder);
    const auto write = [&file, &state] {
        ScopedEnvironment stateHome("XDG_STATE_HOME", QFile::encodeName(state));
        GSettingsBase::setSettingsFile(file);
        QString failure;
        {
            GSettings settings;
            settings.setValue("uiLanguage", "de");
            settings.remove("tracer");
            settings.sync();
            failure = settings.failureText();
        }
        GSettingsBase::setSettingsFile(QString());
        if (!failure.isEmpty())
            qWarning("%s", qPrintable(failure));
        return failure.isEmpty() ? 0 : 1;
    };
    if (place == Place::SecondName) {
        QCOMPARE(write(), 0);
    } else if (place == Place::ReadOnlyFolder) {
        QCOMPARE(::chown(QFile::encodeName(state).constData(), 65534, 65534), 0);
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther));
        ReadOnlyFolder readOnly(dir.path(), folder, file);
        QCOMPARE(runUnprivileged(write), 0);
    } else {
        if (!markImmutable(folder, true))
            QSKIP("no folder can be marked immutable here");
        const auto restore = qScopeGuard([&folder] { markImmutable(folder, false); });
        QCOMPARE(write(), 0);
    }
    QCOMPARE(SettingsOnDisk::values(file), (QMap<QString, QVariant>{{"kept", "earlier"}, {"uiLanguage", "de"}}));
    QCOMPARE(inodeOf(file), inode);
    if (place == Place::SecondName)
        QCOMPARE(PlainFiles::contents(other), PlainFiles::contents(file));
    QCOMPARE(namesIn(folder), before);
}

// A write that changes no key sweeps what writes killed before their end left beside the file.
void TestGSettings::unchangedWriteSweepsLeftovers()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Ostrel.conf");
    PlainFiles::make(file, "[General]\nuiLanguage=de\n");
    const qint64 gone = endedProcess();
    const QString staged = dir.filePath(SideNameOf{gone}(file, SideFiles::Kind::Staged));
    PlainFiles::make(staged, "[General]\nuiLanguage=fr\n");
    // What a write killed while Qt's settings code wrote its copy of the settings leaves.
    const QString scratch = dir.filePath(SideNameOf{gone, false, false, false, 8}(file, SideFiles::Kind::Staged));
    QVERIFY(QDir().mkpath(scratch));
    PlainFiles::make(scratch + "/new-1.ini", "[General]\nuiLanguage=fr\n");
    PlainFiles::make(scratch + "/new-1.ini.lock", "");
    GSettingsBase::setSettingsFile(file);
    {
        GSettings settings;
        settings.setValue("uiLanguage", "de");
        settings.sync();
        QCOMPARE(settings.failureText(), QString());
    }
    QCOMPARE(namesIn(dir.path()), QStringList{"Ostrel.conf"});
    QCOMPARE(PlainFiles::contents(file), QByteArray("[General]\nuiLanguage=de\n"));
}

namespace {

// The settings file of a row, holding one key, in a folder of its own; the settings objects made
// while it lives use it.
struct SettingsFileOfRow
{
    SettingsFileOfRow() : file(dir.filePath("Ostrel.conf"))
    {
        PlainFiles::make(file, "[General]\nkept=earlier\n");
        GSettingsBase::setSettingsFile(file);
    }
    ~SettingsFileOfRow() { GSettingsBase::setSettingsFile(QString()); }

    QTemporaryDir dir;
    QString file;
};

} // namespace

void TestGSettings::killedWritersScratchGoes_data()
{
    QTest::addColumn<bool>("writtenBefore");
    QTest::newRow("first-write") << false;
    QTest::newRow("after-own-writes") << true;
}

// A writer killed on the way leaves its scratch folder in the user's runtime folder and its lock
// beside the settings file; so does a writer of an earlier version, whose folder is named after
// the settings file. The next write goes through and takes those folders away, also in a process
// that has written the file before; nothing else is left in the runtime folder.
void TestGSettings::killedWritersScratchGoes()
{
    QFETCH(bool, writtenBefore);
    const OwnRuntimeFolder runtime;
    const SettingsFileOfRow row;
    const QString &file = row.file;
    const auto write = [](const QString &value) {
        GSettings settings;
        settings.setValue("uiLanguage", value);
        settings.sync();
        return settings.failureText();
    };
    if (writtenBefore) {
        QCOMPARE(write("fr"), QString());
        QCOMPARE(write("it"), QString());
    }
    QCOMPARE(runtime.othersNames(), QStringList());

    // The killed writer: its scratch folder, made by a write, and its lock, taken and never let
    // go; then the folder of an earlier version with Qt's files.
    const pid_t killed = ::fork();
    if (killed == 0) {
        if (!write("pt").isEmpty())
            ::_exit(2);
        auto *lock = new QLockFile(file + ".lock");
        ::_exit(lock->lock() ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(::waitpid(killed, &status, 0), killed);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QVERIFY(QFileInfo::exists(file + ".lock"));
    QCOMPARE(runtime.othersNames().size(), 1);
    QVERIFY(runtime.othersNames().constFirst().startsWith(QString("ostrel-settings-%1-").arg(killed)));
    const QString left = runtime.filePath(SideNameOf{killed, false, false, false, 8}(file, SideFiles::Kind::Staged));
    QCOMPARE(::mkdir(QFile::encodeName(left).constData(), 0700), 0);
    PlainFiles::make(left + "/new-1.ini", "[General]\nuiLanguage=es\n");
    PlainFiles::make(left + "/new-1.ini.lock", QByteArray::number(qint64(killed)) + "\ntst_gsettings\n");

    QCOMPARE(write("de"), QString());
    QCOMPARE(valueOnDisk(file, "uiLanguage").toString(), QString("de"));
    QCOMPARE(valueOnDisk(file, "kept").toString(), QString("earlier"));
    QVERIFY(!QFileInfo::exists(left));
    QVERIFY(!QFileInfo::exists(file + ".lock"));
    QCOMPARE(runtime.othersNames(), QStringList());
}

// Eight writers on one settings file at once, each setting keys of its own one write at a time:
// four threads of this process, three other processes, and another process with Qt's own settings
// object. No key is lost, none fails, and nothing of their way is left beside the file.
void TestGSettings::eightWritersLoseNoKey()
{
    const SettingsFileOfRow row;
    const QString &file = row.file;
    constexpr int rounds = 12;
    const auto key = [](int writer, int round) { return QString("writer%1/key%2").arg(writer).arg(round); };
    // Whether every write of the writer went through.
    const auto writeAll = [&key](int writer) {
        for (int round = 0; round < rounds; ++round) {
            GSettings settings;
            settings.setValue(key(writer, round), round);
            settings.sync();
            if (!settings.failureText().isEmpty())
                return false;
        }
        return true;
    };
    QList<pid_t> children;
    const auto reap = qScopeGuard([&children] {
        for (const pid_t child : std::as_const(children)) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    });
    for (int writer = 4; writer < 8; ++writer) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (writer < 7)
                ::_exit(writeAll(writer) ? 0 : 1);
            for (int round = 0; round < rounds; ++round) {
                QSettings settings(file, QSettings::IniFormat);
                settings.setValue(key(writer, round), round);
                settings.sync();
                if (settings.status() != QSettings::NoError)
                    ::_exit(1);
            }
            ::_exit(0);
        }
        QVERIFY(child > 0);
        children.append(child);
    }
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int writer = 0; writer < 4; ++writer)
        threads.emplace_back([&, writer] {
            if (!writeAll(writer))
                ++failed;
        });
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(failed.load(), 0);
    // Far past what the writes take on a loaded machine; a writer that does not end fails the row.
    QDeadlineTimer deadline(120000);
    while (!children.isEmpty() && !deadline.hasExpired()) {
        int status = 0;
        const pid_t ended = ::waitpid(-1, &status, WNOHANG);
        if (ended <= 0) {
            QThread::msleep(20);
            continue;
        }
        QVERIFY2(children.contains(ended), "a child of another row ended");
        children.removeOne(ended);
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, qPrintable(QString("writer process %1").arg(ended)));
    }
    QVERIFY2(children.isEmpty(), "a writer process did not end");
    GSettingsBase::setSettingsFile(QString());

    const QMap<QString, QVariant> stored = SettingsOnDisk::values(file);
    QCOMPARE(stored.value("kept").toString(), QString("earlier"));
    for (int writer = 0; writer < 8; ++writer) {
        for (int round = 0; round < rounds; ++round)
            QVERIFY2(stored.value(key(writer, round)).toInt() == round && stored.contains(key(writer, round)),
                     qPrintable(key(writer, round)));
    }
    QCOMPARE(stored.size(), 1 + 8 * rounds);
    QCOMPARE(PlainFiles::namesIn(row.dir.path()), QStringList{"Ostrel.conf"});
}

namespace {

// The processor time this thread has used, in milliseconds: what the machine's load does not add to.
double threadMs()
{
    struct timespec now;
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

} // namespace

// The reset of a settings file of 100,000 keys costs at most three times what Qt's own settings
// code takes to remove the same keys and sync, on the same text (the figures at 1,000, 10,000 and
// 100,000 keys are bench_settings'); the best of three runs of each, taken in turn.
void TestGSettings::resetCostsLikeQtsOwn()
{
    QTemporaryDir dir;
    QByteArray text = "[General]\nfirstStart=false\nstatisticsUUID={1234}\n";
    for (int i = 0; i < 100000; ++i) {
        if (i % 100 == 0)
            text += "[group" + QByteArray::number(i / 100) + "]\n";
        text += "key" + QByteArray::number(i) + "=value " + QByteArray::number(i) + "\n";
    }
    const QStringList keep = GSettings::keysKeptOnFlush();
    double ours = 1e12;
    double qt = 1e12;
    for (int run = 0; run < 3; ++run) {
        const QString file = dir.filePath(QString("ours-%1.conf").arg(run));
        PlainFiles::make(file, text);
        GSettingsBase::setSettingsFile(file);
        double start = threadMs();
        {
            GSettings settings;
            settings.removeAllExcept(keep);
            settings.sync();
            QCOMPARE(settings.failureText(), QString());
        }
        ours = std::min(ours, threadMs() - start);
        GSettingsBase::setSettingsFile(QString());
        QCOMPARE(SettingsOnDisk::values(file).keys(), QStringList({"firstStart", "statisticsUUID"}));

        const QString byQt = dir.filePath(QString("qt-%1.conf").arg(run));
        PlainFiles::make(byQt, text);
        start = threadMs();
        {
            QSettings settings(byQt, QSettings::IniFormat);
            const QStringList keys = settings.allKeys();
            for (const QString &key : keys) {
                if (!keep.contains(key))
                    settings.remove(key);
            }
            settings.sync();
        }
        qt = std::min(qt, threadMs() - start);
    }
    QVERIFY2(ours <= 3 * qt, qPrintable(QString("%1 ms against Qt's %2 ms").arg(ours).arg(qt)));
}

namespace {

// How many lines of the log name key as read back otherwise than it was written.
int namings(const QByteArray &log, const QString &key)
{
    int count = 0;
    for (const QByteArray &line : log.split('\n')) {
        if (line.contains("otherwise than it was written") && line.contains('"' + key.toUtf8() + '"'))
            ++count;
    }
    return count;
}

} // namespace

void TestGSettings::oddValueBlocksNothing_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    const QByteArray plain = "[General]\nkept=earlier\n";
    // Qt's reader drops a byte order mark that begins a list item.
    QTest::newRow("bom-list-item") << plain << "recentFileList" << QVariant(QStringList{QString(QChar(0xfeff)) + "a.okr", "b.okr"});
    // Qt writes a group "general" as the section [%General], which it reads as the group "General".
    QTest::newRow("general-group") << plain << "general/x" << QVariant(QString("1"));
    QTest::newRow("percent-general-section") << QByteArray(plain + "[%general]\nx=1\n") << "general/x" << QVariant();
}

// A value that Qt's own settings code does not read back as it was written holds up no write: four
// writes of a session each reach the file, and the log names the odd key once.
void TestGSettings::oddValueBlocksNothing()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QTemporaryDir dir;
    const QString file = dir.filePath("Ostrel.conf");
    const QString log = dir.filePath("log.txt");
    PlainFiles::make(file, text);
    GLogServer::instance()->setLogFile(log);
    const auto restore = qScopeGuard([] { GLogServer::instance()->setLogFile(QString()); });
    GSettingsBase::setSettingsFile(file);
    if (value.isValid()) {
        GSettings settings;
        settings.setValue(key, value);
    }
    for (int write = 0; write < 4; ++write) {
        GSettings settings;
        settings.setValue("uiLanguage", QString::number(write));
        settings.sync();
        QCOMPARE(settings.failureText(), QString());
        QCOMPARE(valueOnDisk(file, "uiLanguage").toString(), QString::number(write));
    }
    QCOMPARE(valueOnDisk(file, "kept").toString(), QString("earlier"));
    GLogServer::instance()->setLogFile(QString());
    QCOMPARE(namings(PlainFiles::contents(log), key), 1);
}

namespace {

QString randomText(QRandomGenerator &random)
{
    QString text;
    const int length = int(random.bounded(12));
    for (int i = 0; i < length; ++i) {
        // Mostly what users type, with the code points Qt's text format treats on its own.
        const QList<char32_t> odd = {0xfeff, 0, '\n', '\r', '\t', '"', ',', ';', '=', '\\', '@', '%', 0xe4, 0x4e2d, 0x1f600};
        const char32_t c = random.bounded(3) == 0 ? odd.at(random.bounded(int(odd.size()))) : char32_t(' ' + random.bounded(95));
        text += QString::fromUcs4(&c, 1);
    }
    return text;
}

QVariant randomValue(QRandomGenerator &random)
{
    switch (random.bounded(6)) {
    case 0:
        return randomText(random);
    case 1: {
        QStringList list;
        for (int i = int(random.bounded(4)); i > 0; --i)
            list.append(randomText(random));
        return list;
    }
    case 2: {
        QByteArray bytes(int(random.bounded(16)), Qt::Uninitialized);
        for (char &byte : bytes)
            byte = char(random.bounded(256));
        return bytes;
    }
    case 3: {
        const QList<double> odd = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -0.0, 1e308};
        return random.bounded(2) == 0 ? odd.at(random.bounded(int(odd.size()))) : random.generateDouble() * 1e6;
    }
    case 4:
        return int(random.generate());
    default:
        return QPointF(random.generateDouble(), random.generateDouble());
    }
}

} // namespace

// Forty writes of seeded random values, each with a counter beside it: none is refused, and every
// counter reaches the file.
void TestGSettings::randomValuesAreWritten()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Ostrel.conf");
    GSettingsBase::setSettingsFile(file);
    QRandomGenerator random(95);
    int refused = 0;
    for (int write = 0; write < 40; ++write) {
        GSettings settings;
        settings.setValue(QString("tracer/value%1").arg(write % 7), randomValue(random));
        settings.setValue("usageStatistics/publish", write);
        settings.sync();
        if (!settings.failureText().isEmpty())
            ++refused;
        QCOMPARE(valueOnDisk(file, "usageStatistics/publish").toInt(), write);
    }
    QCOMPARE(refused, 0);
}

namespace {

enum class OthersFolder { StateFolder, ProgramFolder, ProgramFolderLink, RuntimeFolder, OpenRuntimeFolder, RuntimeFolderOnDisk, None };
constexpr uid_t otherUser = 12345;

} // namespace

Q_DECLARE_METATYPE(OthersFolder)

void TestGSettings::scratchNeverInAnotherUsersFolder_data()
{
    QTest::addColumn<OthersFolder>("hers");
    QTest::newRow("state-folder-hers") << OthersFolder::StateFolder;
    QTest::newRow("program-folder-hers") << OthersFolder::ProgramFolder;
    QTest::newRow("program-folder-a-link-to-hers") << OthersFolder::ProgramFolderLink;
    QTest::newRow("runtime-folder-hers") << OthersFolder::RuntimeFolder;
    QTest::newRow("runtime-folder-open-to-others") << OthersFolder::OpenRuntimeFolder;
    // The user's alone, but on the disk: Qt flushes every file it writes there.
    QTest::newRow("runtime-folder-on-disk") << OthersFolder::RuntimeFolderOnDisk;
    QTest::newRow("all-the-users-own") << OthersFolder::None;
}

// With no folder in memory for the user (the row's own mount puts a folder of the disk on
// /dev/shm; a runtime folder, where there is one, is in memory but hers or open to others), the
// settings' scratch folder would go to the user's state folder: where that or the program's
// folder in it is another user's, or a link to hers, nothing is made in her folders and the write
// is refused, the file keeping the user's own keys; in the user's own state folder the write goes
// through, and nothing is made in a runtime folder that is not the user's alone.
void TestGSettings::scratchNeverInAnotherUsersFolder()
{
    QFETCH(OthersFolder, hers);
    if (::geteuid() != 0)
        QSKIP("another user's folder needs root");
    QTemporaryDir dir;
    const QString file = dir.filePath("config/Ostrel.conf");
    const QString herFolder = dir.filePath("hers");
    const QString state = hers == OthersFolder::StateFolder ? herFolder : dir.filePath("state");
    const bool runtimeRow = hers == OthersFolder::RuntimeFolder || hers == OthersFolder::OpenRuntimeFolder
            || hers == OthersFolder::RuntimeFolderOnDisk;
    const QString runtime = dir.filePath("runtime");
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QDir().mkpath(dir.filePath("config")) && QDir().mkpath(dir.filePath("shm")) && QDir().mkpath(herFolder + "/settings"));
    QVERIFY(QDir().mkpath(dir.filePath("state")));
    QVERIFY(QFile::setPermissions(dir.filePath("state"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    if (hers == OthersFolder::ProgramFolder)
        QVERIFY(QDir().mkpath(state + "/ostrel"));
    if (hers == OthersFolder::ProgramFolderLink)
        QVERIFY(QFile::link(herFolder, state + "/ostrel"));
    const QString theirs = hers == OthersFolder::ProgramFolder ? state + "/ostrel" : herFolder;
    for (const QString &path : {herFolder, herFolder + "/settings", theirs})
        QCOMPARE(::chown(QFile::encodeName(path).constData(), otherUser, otherUser), 0);
    const QByteArray earlier = "[General]\nkept=earlier\nproxyPassword=secret\n";
    PlainFiles::make(file, earlier);

    const ForkedChild::Result result = ForkedChild::run([] {}, [&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount(QFile::encodeName(dir.filePath("shm")).constData(), "/dev/shm", nullptr, MS_BIND, nullptr) != 0)
            return QString("no mount of the row's own");
        ::unsetenv("XDG_RUNTIME_DIR");
        if (hers == OthersFolder::RuntimeFolderOnDisk) {
            ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime).constData(), 1);
        } else if (runtimeRow) {
            const QByteArray options = hers == OthersFolder::RuntimeFolder ? "mode=0700,uid=12345" : "mode=0755";
            if (::mount("tmpfs", QFile::encodeName(runtime).constData(), "tmpfs", 0, options.constData()) != 0)
                return QString("no mount of the row's own");
            ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime).constData(), 1);
        }
        ::setenv("XDG_STATE_HOME", QFile::encodeName(state).constData(), 1);
        GSettingsBase::setSettingsFile(file);
        GSettings settings;
        settings.setValue("uiLanguage", "de");
        settings.sync();
        const QString outcome = settings.failureText().isEmpty() ? QString("written") : QString("refused");
        return runtimeRow ? outcome + QLatin1Char(' ') + QDir(runtime).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(',')
                          : outcome;
    });
    if (result.text == "no mount of the row's own")
        QSKIP("no mount namespace here");
    QCOMPARE(result.exitCode, 0);
    QMap<QString, QVariant> expected{{"kept", "earlier"}, {"proxyPassword", "secret"}};
    if (runtimeRow) {
        QCOMPARE(result.text, QString("written "));
        expected.insert("uiLanguage", "de");
    } else if (hers == OthersFolder::None) {
        QCOMPARE(result.text, QString("written"));
        expected.insert("uiLanguage", "de");
    } else {
        QCOMPARE(result.text, QString("refused"));
        QCOMPARE(PlainFiles::contents(file), earlier);
    }
    QCOMPARE(SettingsOnDisk::values(file), expected);
    // Nothing of the user's in her folders.
    for (const QString &folder : {herFolder, theirs}) {
        QDirIterator below(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (below.hasNext()) {
            const QString path = below.next();
            struct stat info;
            QVERIFY2(::lstat(QFile::encodeName(path).constData(), &info) == 0 && info.st_uid == otherUser, qPrintable(path));
        }
    }
}

QTEST_GUILESS_MAIN(TestGSettings)
#include "tst_gsettings.moc"
