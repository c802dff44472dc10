// The framework's settings keys, their names and defaults in one place.
#include "gsettings.h"

#include <QCryptographicHash>

namespace {

// Gives each framework setting a typed getter and setter over the generic value and setValue
// calls, with key names and defaults gathered here. Getters convert what the store returns and
// fall back to a default when the key is missing, either one passed to value or the empty result
// of the conversion. Lists that act as sets, such as skipped versions and displayed help items,
// grow through appendUnlessPresent. Nothing is cached in this code, so each getter asks the store
// again. The test accessors work inside their own group and leave it before returning.
const int maxRecentFiles = 5;

// These names identify the values already saved on users' machines. Changing one makes the old
// value unreachable and brings back the default.
const QString keySendStatistics = QStringLiteral("sendStatisticsEnabled");
const QString keyStatisticsUuid = QStringLiteral("statisticsUUID");
const QString keyTrackingAgreement = QStringLiteral("trackingAgreementPresented");
const QString keyRecentFiles = QStringLiteral("recentFileList");
const QString keyOpenFiles = QStringLiteral("openFileList");
const QString keyReopenLastProjects = QStringLiteral("reopenLastProjects");
const QString keyFirstStart = QStringLiteral("firstStart");
const QString keyFirstStartDate = QStringLiteral("firstStartDate");
const QString keyAutoUpdates = QStringLiteral("autoUpdatesEnabled");
const QString keyBetaUpdates = QStringLiteral("enableBetaUpdates");
const QString keySkippedVersions = QStringLiteral("updater/skippedversions");
const QString keyCrashLoggerLastCheck = QStringLiteral("crashlogger-last-check");
const QString keyFeedbackMail = QStringLiteral("feedBack.mail");
const QString keyUiLanguage = QStringLiteral("uiLanguage");
const QString keyDisplayedHelpItems = QStringLiteral("displayedHelpItems");
// Completed with the counter's name, so a counter "export" is kept under "usageStatistics/export".
const QString keyUsageCounterPrefix = QStringLiteral("usageStatistics/");
const QString groupTest = QStringLiteral("test");

// Yields 32 lowercase hex digits from the UTF-8 bytes. The results are stored, so a different hash
// or encoding would make every agreement shown before count as new.
QString md5Hex(const QString &text)
{
    return QString::fromLatin1(
            QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

} // namespace

bool GSettings::sendStatisticsEnabled() const
{
    // Off until switched on explicitly.
    return value(keySendStatistics, false).toBool();
}

void GSettings::setSendStatisticsEnabled(bool enabled)
{
    setValue(keySendStatistics, enabled);
}

QString GSettings::statisticsUuid() const
{
    return value(keyStatisticsUuid).toString();
}

void GSettings::setStatisticsUuid(const QString &uuid)
{
    setValue(keyStatisticsUuid, uuid);
}

bool GSettings::trackingAgreementPresented(const QString &text) const
{
    // The stored list holds hashes of the texts, so changing a single character of the agreement
    // makes it count as not yet presented.
    return value(keyTrackingAgreement).toStringList().contains(md5Hex(text));
}

void GSettings::addTrackingAgreementPresented(const QString &text)
{
    appendUnlessPresent(keyTrackingAgreement, md5Hex(text), QVariant());
}

QStringList GSettings::recentFiles() const
{
    return value(keyRecentFiles).toStringList();
}

void GSettings::addRecentFile(const QString &path)
{
    QStringList files = recentFiles();
    // Removing before prepending moves a known path to the front instead of listing it twice.
    // Paths match as exact strings. With a, b, c, d, e stored, adding c gives c, a, b, d, e;
    // adding f then gives f, c, a, b, d.
    files.removeAll(path);
    files.prepend(path);
    // A loop rather than a single removal, so a longer stored list is also cut down to five.
    while (files.size() > maxRecentFiles)
        files.removeLast();
    setValue(keyRecentFiles, files);
}

void GSettings::clearRecentFiles()
{
    setValue(keyRecentFiles, QStringList());
}

QString GSettings::mostRecentFile() const
{
    const QStringList files = recentFiles();
    // first() needs a non-empty list, hence the test; without recent files the result is an empty
    // string.
    return files.isEmpty() ? QString() : files.first();
}

QStringList GSettings::openFileList() const
{
    return value(keyOpenFiles).toStringList();
}

void GSettings::setOpenFileList(const QStringList &files)
{
    setValue(keyOpenFiles, files);
}

bool GSettings::reopenLastProjects() const
{
    return value(keyReopenLastProjects, true).toBool();
}

void GSettings::setReopenLastProjects(bool reopen)
{
    setValue(keyReopenLastProjects, reopen);
}

// Only looks at the flag; consumeFirstStart is what clears it.
bool GSettings::isFirstStart() const
{
    return value(keyFirstStart, true).toBool();
}

// Returns true on the first call and false from then on, as the first call stores the cleared
// flag. Ask once and keep the answer if several places need it.
bool GSettings::consumeFirstStart()
{
    const bool first = value(keyFirstStart, true).toBool();
    if (first) {
        setValue(keyFirstStart, false);
        // Written only together with clearing the flag, so later starts don't move the date.
        setValue(keyFirstStartDate, QDate::currentDate());
    }
    return first;
}

QDate GSettings::firstStartDate() const
{
    // An invalid date means that consumeFirstStart has not recorded one yet.
    return value(keyFirstStartDate, QDate()).toDate();
}

bool GSettings::autoUpdatesEnabled() const
{
    return value(keyAutoUpdates, true).toBool();
}

void GSettings::setAutoUpdatesEnabled(bool enabled)
{
    setValue(keyAutoUpdates, enabled);
}

bool GSettings::betaUpdatesEnabled() const
{
    return value(keyBetaUpdates, false).toBool();
}

void GSettings::setBetaUpdatesEnabled(bool enabled)
{
    setValue(keyBetaUpdates, enabled);
}

QStringList GSettings::skippedVersions() const
{
    return value(keySkippedVersions, QStringList()).toStringList();
}

void GSettings::addSkippedVersion(const QString &version)
{
    // Versions are compared as plain text, so "1.2" and "1.2.0" are two entries.
    appendUnlessPresent(keySkippedVersions, version, QStringList());
}

QDateTime GSettings::crashLoggerLastCheck() const
{
    // Without a stored time the answer is the present moment, computed anew at each call and not
    // saved.
    return value(keyCrashLoggerLastCheck, QDateTime::currentDateTime()).toDateTime();
}

void GSettings::setCrashLoggerLastCheck(const QDateTime &time)
{
    setValue(keyCrashLoggerLastCheck, time);
}

QString GSettings::feedbackMail() const
{
    return value(keyFeedbackMail).toString();
}

void GSettings::setFeedbackMail(const QString &mail)
{
    setValue(keyFeedbackMail, mail);
}

QString GSettings::uiLanguage() const
{
    return value(keyUiLanguage).toString();
}

void GSettings::setUiLanguage(const QString &language)
{
    setValue(keyUiLanguage, language);
}

bool GSettings::isNewHelpItem(const QString &id) const
{
    // An item stays new until setHelpItemDisplayed adds its id to the list.
    return !value(keyDisplayedHelpItems).toStringList().contains(id);
}

void GSettings::setHelpItemDisplayed(const QString &id)
{
    appendUnlessPresent(keyDisplayedHelpItems, id, QVariant());
}

int GSettings::usageCounter(const QString &name) const
{
    // A missing counter reads as 0, and so does a stored value that doesn't convert to a number.
    return value(keyUsageCounterPrefix + name, 0).toInt();
}

int GSettings::incrementUsageCounter(const QString &name)
{
    // Returns the count including this use, so the first call for a name gives 1.
    const int count = usageCounter(name) + 1;
    setValue(keyUsageCounterPrefix + name, count);
    return count;
}

bool GSettings::hasTestValue(const QString &key)
{
    // The group applies to every key used until endGroup, so each path must close it; otherwise
    // later accessors on this object would look below "test". Opening it changes the object, which
    // is why the test readers aren't const.
    beginGroup(groupTest);
    const bool found = contains(key);
    endGroup();
    return found;
}

QString GSettings::testValue(const QString &key)
{
    beginGroup(groupTest);
    // Read into a local, because the group has to be closed before returning.
    const QString text = value(key).toString();
    endGroup();
    return text;
}

void GSettings::setTestValue(const QString &key, const QString &text)
{
    beginGroup(groupTest);
    setValue(key, text);
    endGroup();
}

QStringList GSettings::keysKeptOnFlush()
{
    // A setting that must survive a reset has to be listed here by its key.
    return {keyFirstStart, keyFirstStartDate, keyStatisticsUuid};
}

void GSettings::appendUnlessPresent(const QString &key, const QString &entry,
                                    const QVariant &defaultValue)
{
    // A missing key converts to an empty list, so the first entry creates a list of one. A known
    // entry returns below without writing; new ones go to the end, and the length has no limit.
    QStringList list = value(key, defaultValue).toStringList();
    if (list.contains(entry))
        return;
    list.append(entry);
    setValue(key, list);
}
