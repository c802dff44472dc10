#include "forkedchild.h"
#include "globalsettings.h"
#include "gsettings.h"
#include "glogserver.h"
#include "immutablefolder.h"
#include "plainfiles.h"
#include "scopedenvironment.h"
#include "nolinkvolume.h"
#include "settingsondisk.h"
#include "settingssaveguard.h"
#include "smallfilesystem.h"
#include "stracelog.h"
#include "testvolume.h"
#include "unprivileged.h"

#include <QColor>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QLockFile>
#include <QMutex>
#include <QPointF>
#include <QProcess>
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
#include <optional>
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

// Another writer's save that lands right after the next read of one file: once the read of a
// descriptor of that file returns bytes, the save is renamed over the file's name.
struct SaveAfterRead
{
    std::atomic<bool> armed{false};
    dev_t device = 0;
    ino_t inode = 0;
    std::string save;
    std::string target;
};

SaveAfterRead &saveAfterRead()
{
    static SaveAfterRead pending;
    return pending;
}

// Another writer's save that lands right after the next save renamed into one file's name.
struct SaveAfterSave
{
    std::atomic<bool> armed{false};
    std::string save;
    std::string target;
};

SaveAfterSave &saveAfterSave()
{
    static SaveAfterSave pending;
    return pending;
}

} // namespace

extern "C" int rename(const char *from, const char *to)
{
    using Rename = int (*)(const char *, const char *);
    static const auto real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    const int renamed = real(from, to);
    SaveAfterSave &pending = saveAfterSave();
    if (renamed == 0 && pending.armed.load() && pending.target == to && pending.save != from
        && pending.armed.exchange(false))
        real(pending.save.c_str(), to);
    return renamed;
}

extern "C" ssize_t read(int fd, void *data, size_t size)
{
    using Read = ssize_t (*)(int, void *, size_t);
    static const auto real = reinterpret_cast<Read>(::dlsym(RTLD_NEXT, "read"));
    const ssize_t got = real(fd, data, size);
    SaveAfterRead &pending = saveAfterRead();
    struct stat info;
    if (got > 0 && pending.armed.load() && ::fstat(fd, &info) == 0 && info.st_dev == pending.device
        && info.st_ino == pending.inode && pending.armed.exchange(false))
        ::rename(pending.save.c_str(), pending.target.c_str());
    return got;
}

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
    void removalOnFreshAccount();
    void anotherWritersChangeIsRead();
    void livingObjectReadsProcessWrites();
    void threadsReadWholeVersions();
    void oddLinesThenEveryWrite_data();
    void oddLinesThenEveryWrite();
    void nanThenEveryWrite();
    void writeWithoutTemporaryFolder();
    void flushOfHandEditedFile();
    void eightWritersLoseNoKey();
    void saveOvertakingARead_data();
    void saveOvertakingARead();
    void saveRightAfterOursStays();
    void oddValueBlocksNothing_data();
    void oddValueBlocksNothing();
    void randomValuesAreWritten();
    void resetCostsLikeQtsOwn();
    void whatQtsSaveKeeps_data();
    void whatQtsSaveKeeps();
    void handEditIsRead_data();
    void handEditIsRead();
    void fullVolumeKeepsTheFile_data();
    void fullVolumeKeepsTheFile();
    void cutTextsAreNeverWhole();
    void killedWritersLeaveWholeFiles();
    void writesLandWhereMemoryFoldersAreFull_data();
    void writesLandWhereMemoryFoldersAreFull();
    void writesLandOnVolumesWithoutLinks_data();
    void writesLandOnVolumesWithoutLinks();
    void writeCreatesNothingElsewhere();
    void settingsWhileTheProcessEnds_data();
    void settingsWhileTheProcessEnds();

private:
    static QStringList storedKeys() { return QSettings().allKeys(); }
};

void TestGSettings::initTestCase()
{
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
            // Qt's own first read, outside its lock, may take a later save's stamp for the bytes
            // of an earlier one and drop that save's keys at its next save (saveOvertakingARead);
            // this writer reads under Qt's lock, as a plain Qt program must to keep them.
            for (int round = 0; round < rounds; ++round) {
                std::optional<QSettings> settings;
                {
                    QLockFile lock(file + ".lock");
                    if (!lock.lock())
                        ::_exit(1);
                    settings.emplace(file, QSettings::IniFormat);
                }
                settings->setValue(key(writer, round), round);
                settings->sync();
                if (settings->status() != QSettings::NoError)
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

// Another process saves the file while Qt reads it, at an object's first look or at a sync that
// only reads: its save lands after the bytes were read, before Qt takes the file's stamp. The next
// save of this process keeps that writer's key.
void TestGSettings::saveOvertakingARead_data()
{
    QTest::addColumn<bool>("atFirstLook");
    QTest::newRow("first look") << true;
    QTest::newRow("sync that only reads") << false;
}

void TestGSettings::saveOvertakingARead()
{
    QFETCH(bool, atFirstLook);
    const SettingsFileOfRow row;
    const QString save = row.dir.filePath("other-writer.new");
    const auto arm = [&](const QByteArray &text) {
        PlainFiles::make(save, text);
        struct stat info;
        QVERIFY(::stat(QFile::encodeName(row.file).constData(), &info) == 0);
        SaveAfterRead &pending = saveAfterRead();
        pending.device = info.st_dev;
        pending.inode = info.st_ino;
        pending.save = QFile::encodeName(save).toStdString();
        pending.target = QFile::encodeName(row.file).toStdString();
        pending.armed = true;
    };
    const auto disarm = qScopeGuard([] { saveAfterRead().armed = false; });
    std::optional<GSettings> settings;
    if (atFirstLook) {
        arm("[General]\nkept=earlier\nother=later\n");
        settings.emplace();
    } else {
        settings.emplace();
        // A first save of the other writer, which this object's sync reads, and a second one
        // during that read.
        PlainFiles::make(save, "[General]\nfirst=1\nkept=earlier\n");
        QVERIFY(::rename(QFile::encodeName(save).constData(), QFile::encodeName(row.file).constData()) == 0);
        arm("[General]\nfirst=1\nkept=earlier\nother=later\n");
        settings->sync();
    }
    QVERIFY2(!saveAfterRead().armed, "the other writer's save never came");
    settings->setValue("mine", 1);
    settings->sync();
    QCOMPARE(settings->failureText(), QString());
    settings.reset();

    const QMap<QString, QVariant> stored = SettingsOnDisk::values(row.file);
    QCOMPARE(stored.value("kept").toString(), QString("earlier"));
    QCOMPARE(stored.value("other").toString(), QString("later"));
    QCOMPARE(stored.value("mine").toInt(), 1);
    if (!atFirstLook)
        QCOMPARE(stored.value("first").toInt(), 1);
}

// Another writer saves right after this process's save, before the check of what that save left:
// its file, whole, at a size a disk cuts at and with more keys than this save's, stays, and the
// save is told as done.
void TestGSettings::saveRightAfterOursStays()
{
    const SettingsFileOfRow row;
    const QByteArray start = "[General]\nkept=earlier\nmine=1\nother=";
    const QByteArray later = start + QByteArray(1024 - start.size() - 1, 'x') + "\n";
    QCOMPARE(later.size() % 512, 0);
    const QString save = row.dir.filePath("other-writer.new");
    PlainFiles::make(save, later);
    SaveAfterSave &pending = saveAfterSave();
    pending.save = QFile::encodeName(save).toStdString();
    pending.target = QFile::encodeName(row.file).toStdString();
    pending.armed = true;
    const auto disarm = qScopeGuard([] { saveAfterSave().armed = false; });
    {
        GSettings settings;
        settings.setValue("mine", 1);
        settings.sync();
        QVERIFY2(!saveAfterSave().armed, "the other writer's save never came");
        QCOMPARE(settings.failureText(), QString());
    }
    QCOMPARE(PlainFiles::contents(row.file), later);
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
// writes of a session each reach the file, and the odd value reads back as Qt's own settings code
// reads it back.
void TestGSettings::oddValueBlocksNothing()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QTemporaryDir dir;
    const QString file = dir.filePath("Ostrel.conf");
    PlainFiles::make(file, text);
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
    if (value.isValid())
        QCOMPARE(valueOnDisk(file, key), asReadByQt(key, value));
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

// The user the rows' other user is.
constexpr uid_t otherUser = 12345;

// How a row's save of the settings meets what Qt's save keeps and what it does not.
enum class Keeps {
    LinkTarget,     // the settings file is a symbolic link into the user's dotfiles
    Mode,           // the settings file has a mode of the user's own
    SecondName,     // the settings file has a second hard name
    OtherOwner,     // the settings file belongs to another user, who let this one write it
    AccessList,     // the settings file has an access list that names another user
    NoNewFile,      // the settings file is writable, in a folder that takes no new name
};

struct FileFacts
{
    uid_t owner = 0;
    mode_t mode = 0;
    ino_t inode = 0;
};

FileFacts factsOf(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {info.st_uid, mode_t(info.st_mode & 07777), info.st_ino};
}

QByteArray accessListOf(const QString &path)
{
    QProcess getfacl;
    getfacl.start("getfacl", {"-c", "-n", path});
    return getfacl.waitForFinished(20000) ? getfacl.readAllStandardOutput() : QByteArray();
}

// One settings write, as the program makes it: the failure text, empty when it landed.
QString writeOnce(const QString &key, const QVariant &value)
{
    GSettings settings;
    settings.setValue(key, value);
    settings.sync();
    return settings.failureText();
}

// Writes a counter writes times to file, as the program does: why each write that did not land
// did not, as a plain read of the file tells.
QStringList writesThatDidNotLand(const QString &file, int writes)
{
    GSettingsBase::setSettingsFile(file);
    QStringList faults;
    for (int write = 0; write < writes; ++write) {
        const QString failure = writeOnce("usageStatistics/publish", write);
        if (!failure.isEmpty() || SettingsOnDisk::values(file).value("usageStatistics/publish") != QVariant(QString::number(write)))
            faults.append(QString("write %1: %2").arg(write).arg(failure));
    }
    GSettingsBase::setSettingsFile(QString());
    return faults;
}

} // namespace

Q_DECLARE_METATYPE(Keeps)

void TestGSettings::whatQtsSaveKeeps_data()
{
    QTest::addColumn<Keeps>("keeps");
    QTest::newRow("link-target-written") << Keeps::LinkTarget;
    QTest::newRow("mode-kept") << Keeps::Mode;
    QTest::newRow("second-name-not-kept") << Keeps::SecondName;
    QTest::newRow("owner-not-kept") << Keeps::OtherOwner;
    QTest::newRow("access-list-not-kept") << Keeps::AccessList;
    QTest::newRow("folder-takes-no-new-file") << Keeps::NoNewFile;
}

// What the README says of a save: Qt writes a new file and renames it over the file a link leads
// to, so a link stays and its target is written; the file's mode is kept; a second hard name, an
// owner and an access list are not (the new file stands in for the old one, as in every Qt
// program); a folder that takes no new file takes no save, which is told while the file stays.
void TestGSettings::whatQtsSaveKeeps()
{
    QFETCH(Keeps, keeps);
    if ((keeps == Keeps::OtherOwner || keeps == Keeps::AccessList) && ::geteuid() != 0)
        QSKIP("another user's file needs root");
    QTemporaryDir dir;
    const QString folder = dir.filePath("config");
    const QString file = folder + "/Ostrel.conf";
    const QString target = keeps == Keeps::LinkTarget ? dir.filePath("dotfiles/Ostrel.conf") : file;
    const QByteArray earlier = "[General]\nkept=earlier\n";
    PlainFiles::make(target, earlier);
    QVERIFY(QDir().mkpath(folder));
    const QString other = dir.filePath("other.conf");
    switch (keeps) {
    case Keeps::LinkTarget:
        QVERIFY(QFile::link("../dotfiles/Ostrel.conf", file));
        break;
    case Keeps::Mode:
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0640), 0);
        break;
    case Keeps::SecondName:
        QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()), 0);
        break;
    case Keeps::OtherOwner:
        QCOMPARE(::chown(QFile::encodeName(file).constData(), otherUser, otherUser), 0);
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0666), 0);
        break;
    case Keeps::AccessList:
        if (QProcess::execute("setfacl", {"-m", QString("u:%1:rw").arg(otherUser), file}) != 0)
            QSKIP("no access list can be set here");
        QVERIFY(accessListOf(file).contains(QByteArray::number(otherUser)));
        break;
    case Keeps::NoNewFile:
        break;
    }
    const FileFacts before = factsOf(target);

    QString failure;
    if (keeps == Keeps::NoNewFile) {
        ReadOnlyFolder readOnly(dir.path(), folder, file);
        const int result = runUnprivileged([&file] {
            GSettingsBase::setSettingsFile(file);
            const QString text = writeOnce("uiLanguage", "de");
            GSettingsBase::setSettingsFile(QString());
            return text == "Failed to write " + file + ": Permission denied" ? 0 : 1;
        });
        QCOMPARE(result, 0);
        QCOMPARE(PlainFiles::contents(file), earlier);
        QCOMPARE(PlainFiles::namesIn(folder), QStringList{"Ostrel.conf"});
        return;
    }
    GSettingsBase::setSettingsFile(file);
    QCOMPARE(writeOnce("uiLanguage", "de"), QString());
    GSettingsBase::setSettingsFile(QString());

    QCOMPARE(SettingsOnDisk::values(target), (QMap<QString, QVariant>{{"kept", "earlier"}, {"uiLanguage", "de"}}));
    QCOMPARE(PlainFiles::namesIn(folder), QStringList{"Ostrel.conf"});
    const FileFacts after = factsOf(target);
    switch (keeps) {
    case Keeps::LinkTarget:
        QVERIFY(QFileInfo(file).isSymLink());
        QCOMPARE(PlainFiles::namesIn(dir.filePath("dotfiles")), QStringList{"Ostrel.conf"});
        break;
    case Keeps::Mode:
        QCOMPARE(after.mode, mode_t(0640));
        break;
    case Keeps::SecondName:
        QCOMPARE(PlainFiles::contents(other), earlier);
        QVERIFY(after.inode != before.inode);
        break;
    case Keeps::OtherOwner:
        QCOMPARE(after.owner, ::geteuid());
        break;
    case Keeps::AccessList:
        QVERIFY(!accessListOf(file).contains(QByteArray::number(otherUser)));
        break;
    case Keeps::NoNewFile:
        break;
    }
}

void TestGSettings::handEditIsRead_data()
{
    QTest::addColumn<QByteArray>("edit");
    QTest::newRow("other-length") << QByteArray("[General]\nuiLanguage=fr\nother=by hand\n");
    // As long as what the write left: Qt tells the two apart by their time of change.
    QTest::newRow("same-length") << QByteArray("[General]\nuiLanguage=fr\n");
}

// A hand edit that replaces the file after a write reached it stays, and the next look of a
// settings object made then, and of one that lived across the edit once it syncs, reads what a
// plain read of the file gives.
void TestGSettings::handEditIsRead()
{
    QFETCH(QByteArray, edit);
    QTemporaryDir dir;
    const QString file = dir.filePath("Ostrel.conf");
    PlainFiles::make(file, "[General]\nuiLanguage=en\n");
    GSettingsBase::setSettingsFile(file);
    GSettings living;
    QCOMPARE(living.value("uiLanguage").toString(), QString("en"));
    QCOMPARE(writeOnce("uiLanguage", "de"), QString());
    QCOMPARE(PlainFiles::contents(file), QByteArray("[General]\nuiLanguage=de\n"));
    const QDateTime written = QFileInfo(file).lastModified();
    // A person's editor saves a while after the write; the row saves again until the clock of the
    // file has moved on, as it has by then.
    QDeadlineTimer bound(20000);
    do {
        PlainFiles::make(file + ".edit", edit);
        QVERIFY(::rename(QFile::encodeName(file + ".edit").constData(), QFile::encodeName(file).constData()) == 0);
    } while (QFileInfo(file).lastModified() == written && !bound.hasExpired());
    QVERIFY2(!bound.hasExpired(), "the file's time of change did not move on");
    const QMap<QString, QVariant> plain = SettingsOnDisk::values(file);
    const GSettings next;
    QCOMPARE(next.allKeys(), plain.keys());
    for (auto it = plain.cbegin(); it != plain.cend(); ++it)
        QCOMPARE(next.value(it.key()), it.value());
    living.sync();
    QCOMPARE(living.value("uiLanguage").toString(), QString("fr"));
    QCOMPARE(PlainFiles::contents(file), edit);
}

namespace {

// How a row's disk takes a settings write.
enum class Room {
    OnePage,        // a small volume with one page free, the new text longer than that
    OnePageShort,   // the same, the new text shorter than a page (the lock file takes the page)
    None,           // a small volume with no room left
    NewFile,        // one page free and no settings file yet
    SizeLimit,      // the process may write files of 4096 bytes, the new text longer
    LimitBelowFile, // the process may write files of 100 bytes, the settings file is longer
};

} // namespace

Q_DECLARE_METATYPE(Room)

void TestGSettings::fullVolumeKeepsTheFile_data()
{
    QTest::addColumn<Room>("room");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("reason");
    QTest::newRow("one-page-free") << Room::OnePage << 9000 << "No space left on device";
    QTest::newRow("one-page-free-short-text") << Room::OnePageShort << 3000 << "No space left on device";
    QTest::newRow("no-room") << Room::None << 100 << "No space left on device";
    QTest::newRow("new-file") << Room::NewFile << 9000 << "No space left on device";
    QTest::newRow("file-size-limit") << Room::SizeLimit << 9000 << "File too large";
    QTest::newRow("limit-below-file") << Room::LimitBelowFile << 10 << "File too large";
}

// A write that the disk has no room for, or that the process may not make that large, is told
// with the system's reason, and the file keeps its earlier bytes (no file stays no file); once
// there is room, the next write lands. Qt's own save leaves a cut or empty file in most of these.
void TestGSettings::fullVolumeKeepsTheFile()
{
    QFETCH(Room, room);
    QFETCH(int, length);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString folder = dir.filePath("config");
    QVERIFY(QDir().mkpath(folder));
    std::optional<SmallFileSystem> small;
    const bool limited = room == Room::SizeLimit || room == Room::LimitBelowFile;
    if (!limited && !small.emplace(folder).isMounted())
        QSKIP("no tmpfs can be mounted here");
    const QString file = folder + "/Ostrel.conf";
    QByteArray earlier = "[General]\nkept=earlier\n";
    if (room == Room::LimitBelowFile)
        earlier += "recentFileList=" + QByteArray(200, 'r') + "\n";
    if (room != Room::NewFile)
        PlainFiles::make(file, earlier);
    const QString filler = folder + "/filler";
    if (room == Room::None)
        QVERIFY(NoLinkVolume::fillVolume(folder, filler, 0));
    else if (!limited)
        QVERIFY(small->leaveOnePageFree(filler));
    const QStringList before = PlainFiles::namesIn(folder);

    GSettingsBase::setSettingsFile(file);
    const auto unset = qScopeGuard([] { GSettingsBase::setSettingsFile(QString()); });
    const auto write = [length] { return writeOnce("tracer/large", QString(length, 'x')); };
    QString failure;
    if (limited) {
        const ForkedChild::Result result =
                ForkedChild::run([room] { ForkedChild::limitFileSize(room == Room::SizeLimit ? 4096 : 100); }, write);
        QCOMPARE(result.exitCode, 0);
        failure = result.text;
    } else {
        failure = write();
    }
    QCOMPARE(failure, "Failed to write " + file + ": " + reason);
    if (room == Room::NewFile)
        QVERIFY(!QFileInfo::exists(file));
    else
        QCOMPARE(PlainFiles::contents(file), earlier);
    QCOMPARE(PlainFiles::namesIn(folder), before);

    QFile::remove(filler);
    QCOMPARE(writeOnce("tracer/large", QString(length, 'y')), QString());
    QCOMPARE(SettingsOnDisk::values(file).value("tracer/large").toString(), QString(length, 'y'));
}

// What tells a save that the disk cut short is held against Qt's own writer: every text Qt writes
// for seeded random keys and values, and for hand-edited files, may be whole; no cut a disk makes
// of it (to nothing, inside a line, or at the end of a block of 512 bytes) may.
void TestGSettings::cutTextsAreNeverWhole()
{
    QTemporaryDir dir;
    QRandomGenerator random(2602);
    const QList<QByteArray> handEdited = {"/a=1\n[]\nb=2\na=3\n", "[tracer]\n=c\nzoom=2\n", "[%General]\nx=1\n[General]\ny=2\n",
                                          "[General]\nno value here\nkept=1\n"};
    for (int store = 0; store < 40; ++store) {
        const QString file = dir.filePath(QString("store-%1.conf").arg(store));
        if (store < handEdited.size())
            PlainFiles::make(file, handEdited.at(store));
        {
            QSettings writer(file, QSettings::IniFormat);
            const int keys = store < handEdited.size() ? 1 : 1 + int(random.bounded(store * 8));
            for (int k = 0; k < keys; ++k) {
                const QString group = random.bounded(3) == 0 ? QString() : QString("g%1/").arg(random.bounded(4));
                writer.setValue(group + "key " + randomText(random), randomValue(random));
            }
        }
        const QByteArray text = PlainFiles::contents(file);
        const QStringList keys = SettingsOnDisk::values(file).keys();
        QVERIFY2(SettingsSaveGuard::mayBeWhole(text, keys), qPrintable(file));
        for (qsizetype cut = 0; cut < text.size(); ++cut) {
            if (cut == 0 || text.at(cut - 1) != '\n' || cut % 512 == 0)
                QVERIFY2(!SettingsSaveGuard::mayBeWhole(text.left(cut), keys), qPrintable(QString("%1 cut at %2").arg(file).arg(cut)));
        }
    }
}

// A writer killed at any moment of its writes, twenty times, each on a settings file of its own,
// leaves a file that a plain read takes every earlier key from; then the next write lands. (A
// writer killed between making the lock and filling it in holds up the next one for the half
// minute after which Qt takes the lock for stale: that file's next write is not the row's.)
void TestGSettings::killedWritersLeaveWholeFiles()
{
    QTemporaryDir dir;
    QByteArray earlier = "[General]\nkept=earlier\n\n[tracer]\n";
    for (int k = 0; k < 50; ++k)
        earlier += "value" + QByteArray::number(k) + "=" + QByteArray(k * 10, 'v') + "\n";
    const QMap<QString, QVariant> earlierValues = [&] {
        PlainFiles::make(dir.filePath("earlier.conf"), earlier);
        return SettingsOnDisk::values(dir.filePath("earlier.conf"));
    }();
    QString next;
    for (int kill = 0; kill < 20; ++kill) {
        const QString file = dir.filePath(QString("%1/Ostrel.conf").arg(kill));
        PlainFiles::make(file, earlier);
        GSettingsBase::setSettingsFile(file);
        int written[2];
        QCOMPARE(::pipe(written), 0);
        const pid_t writer = ::fork();
        if (writer == 0) {
            ::close(written[0]);
            for (int round = 0;; ++round) {
                if (!writeOnce("usageStatistics/publish", QString(1 + round * 997 % 3000, 'p')).isEmpty()
                    || ::write(written[1], "w", 1) != 1)
                    ::_exit(1);
            }
        }
        ::close(written[1]);
        // Killed after a number of whole writes that differs from kill to kill, in the next one.
        char done = 0;
        for (int wait = 0; wait <= kill % 7; ++wait)
            QCOMPARE(::read(written[0], &done, 1), ssize_t(1));
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
        ::close(written[0]);
        GSettingsBase::setSettingsFile(QString());
        const QMap<QString, QVariant> left = SettingsOnDisk::values(file);
        for (auto it = earlierValues.cbegin(); it != earlierValues.cend(); ++it)
            QVERIFY2(left.value(it.key()) == it.value(), qPrintable(QString("kill %1: %2").arg(kill).arg(it.key())));
        QVERIFY2(left.value("usageStatistics/publish").toString().count('p') > 0, qPrintable(QString("kill %1").arg(kill)));
        if (next.isEmpty() && (!QFileInfo::exists(file + ".lock") || QFileInfo(file + ".lock").size() > 0))
            next = file;
    }
    QVERIFY2(!next.isEmpty(), "every kill left a lock not filled in");
    GSettingsBase::setSettingsFile(next);
    QCOMPARE(writeOnce("uiLanguage", "de"), QString());
    GSettingsBase::setSettingsFile(QString());
    QCOMPARE(SettingsOnDisk::values(next).value("uiLanguage").toString(), QString("de"));
}

namespace {

// What fills a memory folder that the settings never use.
enum class Filled {
    SharedInodes, // another user took every inode of /dev/shm
    SharedBytes,  // another user took every byte of /dev/shm
    RuntimeFolder // the user's own runtime folder is full
};

// Fills folder as the other user, in a child of its own; false where it could not.
bool fillAsOtherUser(const QString &folder, bool inodes)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setresgid(otherUser, otherUser, otherUser) != 0 || ::setresuid(otherUser, otherUser, otherUser) != 0)
            ::_exit(1);
        if (inodes) {
            for (int i = 0;; ++i) {
                const int fd = ::open(QFile::encodeName(QString("%1/hers-%2").arg(folder).arg(i)).constData(),
                                      O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
                if (fd < 0)
                    ::_exit(errno == ENOSPC ? 0 : 1);
                ::close(fd);
            }
        }
        ::_exit(NoLinkVolume::fillVolume(folder, folder + "/hers", 0) ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

Q_DECLARE_METATYPE(Filled)
Q_DECLARE_METATYPE(TestVolume::Kind)

void TestGSettings::writesLandWhereMemoryFoldersAreFull_data()
{
    QTest::addColumn<Filled>("filled");
    QTest::newRow("shared-memory-inodes-by-another-user") << Filled::SharedInodes;
    QTest::newRow("shared-memory-bytes-by-another-user") << Filled::SharedBytes;
    QTest::newRow("own-runtime-folder-full") << Filled::RuntimeFolder;
}

// In a mount namespace of the row's own, /dev/shm (as the system makes it, sticky and shared) and
// the user's runtime folder are small volumes; another user fills the first, or the user the
// second. The home folder has room: twelve writes all land, as a plain read shows, and nothing of
// them is in either folder.
void TestGSettings::writesLandWhereMemoryFoldersAreFull()
{
    QFETCH(Filled, filled);
    if (::geteuid() != 0)
        QSKIP("mounting and another user need root");
    // In the home folder, not in TMPDIR: the row mounts over /dev/shm, where TMPDIR may be.
    QTemporaryDir dir(QDir::homePath() + "/memory-folders-XXXXXX");
    QVERIFY(dir.isValid());
    if (QFileInfo(dir.path()).canonicalFilePath().startsWith("/dev/shm/"))
        QSKIP("the row's folder is in /dev/shm, which the row mounts over");
    const QString file = dir.filePath("config/Ostrel.conf");
    PlainFiles::make(file, "[General]\nkept=earlier\n");
    const QString runtime = dir.filePath("runtime");
    QVERIFY(QDir().mkpath(runtime));
    const ForkedChild::Result result = ForkedChild::run([] {}, [&]() -> QString {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", "/dev/shm", "tmpfs", 0, "size=256k,nr_inodes=200,mode=1777") != 0
            || ::mount("tmpfs", QFile::encodeName(runtime).constData(), "tmpfs", 0, "size=64k,mode=0700") != 0)
            return "no mount of the row's own";
        if (filled == Filled::RuntimeFolder) {
            if (!NoLinkVolume::fillVolume(runtime, runtime + "/mine", 0))
                return "the runtime folder could not be filled";
            ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime).constData(), 1);
        } else {
            if (!fillAsOtherUser("/dev/shm", filled == Filled::SharedInodes))
                return "/dev/shm could not be filled";
            ::unsetenv("XDG_RUNTIME_DIR");
        }
        const QStringList shared = PlainFiles::namesIn("/dev/shm");
        const QStringList own = PlainFiles::namesIn(runtime);
        QStringList faults = writesThatDidNotLand(file, 12);
        if (PlainFiles::namesIn("/dev/shm") != shared || PlainFiles::namesIn(runtime) != own)
            faults.append("a name was made in a memory folder");
        return faults.join("; ");
    });
    if (result.text == "no mount of the row's own")
        QSKIP("no mount namespace here");
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.text, QString());
    QCOMPARE(SettingsOnDisk::values(file).value("kept").toString(), QString("earlier"));
}

void TestGSettings::writesLandOnVolumesWithoutLinks_data()
{
    QTest::addColumn<TestVolume::Kind>("kind");
    QTest::newRow("exfat") << TestVolume::Kind::Exfat;
    QTest::newRow("vfat") << TestVolume::Kind::Vfat;
}

// The user's config and state folders on exFAT or vfat (no links, no modes), no runtime folder and
// no memory volume on /dev/shm: five writes land, as a plain read shows, and nothing stays beside
// the file.
void TestGSettings::writesLandOnVolumesWithoutLinks()
{
    QFETCH(TestVolume::Kind, kind);
    // In the home folder, not in TMPDIR: the row mounts over /dev/shm, where TMPDIR may be.
    QTemporaryDir dir(QDir::homePath() + "/volumes-XXXXXX");
    QVERIFY(dir.isValid());
    if (QFileInfo(dir.path()).canonicalFilePath().startsWith("/dev/shm/"))
        QSKIP("the row's folder is in /dev/shm, which the row mounts over");
    const QString mount = dir.filePath("volume");
    QVERIFY(QDir().mkpath(mount));
    const TestVolume volume(kind, dir.filePath("volume.img"), mount);
    if (!volume.isMounted())
        QSKIP(qPrintable(volume.skipReason()));
    const QString file = mount + "/config/Ostrel/Ostrel.conf";
    QVERIFY(QDir().mkpath(mount + "/config/Ostrel") && QDir().mkpath(mount + "/state") && QDir().mkpath(mount + "/shm"));
    const ForkedChild::Result result = ForkedChild::run([] {}, [&]() -> QString {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount(QFile::encodeName(mount + "/shm").constData(), "/dev/shm", nullptr, MS_BIND, nullptr) != 0)
            return "no mount of the row's own";
        ::unsetenv("XDG_RUNTIME_DIR");
        ::setenv("XDG_STATE_HOME", QFile::encodeName(mount + "/state").constData(), 1);
        return writesThatDidNotLand(file, 5).join("; ");
    });
    if (result.text == "no mount of the row's own")
        QSKIP("no mount namespace here");
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.text, QString());
    QCOMPARE(PlainFiles::namesIn(mount + "/config/Ostrel"), QStringList{"Ostrel.conf"});
    QCOMPARE(PlainFiles::namesIn(mount + "/state"), QStringList());
}

// A settings write of a program of its own, traced: every name it makes, the lock and Qt's new
// file included, is in the settings file's folder.
void TestGSettings::writeCreatesNothingElsewhere()
{
    if (QStandardPaths::findExecutable("strace").isEmpty())
        QSKIP("strace is not installed");
    QTemporaryDir dir;
    const QString folder = dir.filePath("config");
    const QString file = folder + "/Ostrel.conf";
    PlainFiles::make(file, "[General]\nkept=earlier\n");
    const QString log = dir.filePath("strace.log");
    QProcess traced;
    traced.setProcessChannelMode(QProcess::ForwardedChannels);
    traced.setProcessEnvironment(StraceLog::tracedEnvironment(QProcessEnvironment::systemEnvironment()));
    traced.start("strace", {"-f", "-qq", "-y", "-e", "trace=%file", "-o", log, QCoreApplication::applicationFilePath(),
                            "--write-scenario", file});
    QVERIFY(traced.waitForFinished(60000));
    if (traced.exitCode() != 0 && !QFileInfo::exists(log))
        QSKIP("strace cannot trace here");
    QCOMPARE(traced.exitCode(), 0);
    QCOMPARE(SettingsOnDisk::values(file).value("usageStatistics/publish").toString(), QString("2"));
    const QStringList made = StraceLog::namesMade(PlainFiles::contents(log));
    QVERIFY2(made.size() >= 3, qPrintable(made.join(", ")));
    const QStringList elsewhere = StraceLog::namesMadeOutside(made, folder);
    QVERIFY2(elsewhere.isEmpty(), qPrintable(elsewhere.join(", ")));
}

void TestGSettings::settingsWhileTheProcessEnds_data()
{
    QTest::addColumn<QString>("when");
    // An exit handler set before the first settings object runs after Qt's settings code is gone.
    QTest::newRow("exit-handler") << "exit-handler";
    // Threads the program does not join make settings objects while the process ends.
    QTest::newRow("threads-not-joined") << "threads";
}

// Settings objects made while the process ends never crash it: a program that uses them there
// ends normally, run after run (the threads' timing differs from run to run), and its writes
// before the end are in the file.
void TestGSettings::settingsWhileTheProcessEnds()
{
    QFETCH(QString, when);
    QTemporaryDir dir;
    const QString file = dir.filePath("Ostrel.conf");
    const int runs = when == "threads" ? 20 : 3;
    for (int run = 0; run < runs; ++run) {
        QProcess program;
        program.start(QCoreApplication::applicationFilePath(), {"--at-exit-scenario", file, when});
        QVERIFY(program.waitForFinished(60000));
        QVERIFY2(program.exitStatus() == QProcess::NormalExit, qPrintable(QString("run %1 crashed").arg(run)));
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(SettingsOnDisk::values(file).value("uiLanguage").toString(), QString("de"));
        if (when == "exit-handler")
            QCOMPARE(program.readAllStandardOutput(), QByteArray("read the default\n"));
    }
}

namespace {

// A program of its own that writes three values, for a trace of what it does.
int writeScenario(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    GSettingsBase::setSettingsFile(QString::fromLocal8Bit(argv[2]));
    for (int write = 0; write < 3; ++write) {
        if (!writeOnce("usageStatistics/publish", write).isEmpty())
            return 1;
    }
    return 0;
}

// A program whose settings objects outlive Qt's settings code: made in an exit handler, or by
// threads that run on while it ends.
int atExitScenario(int argc, char **argv)
{
    const QString file = QString::fromLocal8Bit(argv[2]);
    const QByteArray when = argv[3];
    GSettingsBase::setSettingsFile(file);
    if (when == "exit-handler") {
        std::atexit([] {
            GSettings settings;
            const bool isDefault = settings.value("uiLanguage", "none").toString() == "none";
            settings.setValue("late", 1);
            settings.sync();
            std::printf(isDefault ? "read the default\n" : "read the store\n");
            std::fflush(stdout);
        });
    }
    QCoreApplication application(argc, argv);
    if (!writeOnce("uiLanguage", "de").isEmpty())
        return 1;
    if (when == "threads") {
        static std::atomic<int> rounds{0};
        for (int t = 0; t < 4; ++t) {
            std::thread([t] {
                for (int round = 0;; ++round) {
                    GSettings settings;
                    settings.value("uiLanguage");
                    settings.setValue(QString("thread%1").arg(t), round);
                    ++rounds;
                }
            }).detach();
        }
        while (rounds < 200)
            QThread::yieldCurrentThread();
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && QByteArray(argv[1]) == "--write-scenario")
        return writeScenario(argc, argv);
    if (argc > 3 && QByteArray(argv[1]) == "--at-exit-scenario")
        return atExitScenario(argc, argv);
    QCoreApplication application(argc, argv);
    TestGSettings test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gsettings.moc"
