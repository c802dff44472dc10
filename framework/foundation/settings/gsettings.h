// The framework's settings keys: one typed accessor per key on a settings object.
#ifndef GSETTINGS_H
#define GSETTINGS_H

#include "gsettingsbase.h"

#include <QDate>
#include <QDateTime>

// Settings object for the framework's own keys: every key name, value type and default lives in
// one of these accessors. Made on the stack and used at the top level of the store.
class GSettings : public GSettingsBase
{
public:
    GSettings() = default;

    bool sendStatisticsEnabled() const;
    void setSendStatisticsEnabled(bool enabled);
    QString statisticsUuid() const;
    void setStatisticsUuid(const QString &uuid);

    bool trackingAgreementPresented(const QString &text) const;
    void addTrackingAgreementPresented(const QString &text);

    QStringList recentFiles() const;
    void addRecentFile(const QString &path);
    void clearRecentFiles();
    QString mostRecentFile() const;

    QStringList openFileList() const;
    void setOpenFileList(const QStringList &files);
    bool reopenLastProjects() const;
    void setReopenLastProjects(bool reopen);

    bool isFirstStart() const;
    bool consumeFirstStart();
    QDate firstStartDate() const;

    bool autoUpdatesEnabled() const;
    void setAutoUpdatesEnabled(bool enabled);
    bool betaUpdatesEnabled() const;
    void setBetaUpdatesEnabled(bool enabled);
    QStringList skippedVersions() const;
    void addSkippedVersion(const QString &version);

    QDateTime crashLoggerLastCheck() const;
    void setCrashLoggerLastCheck(const QDateTime &time);

    QString feedbackMail() const;
    void setFeedbackMail(const QString &mail);
    QString uiLanguage() const;
    void setUiLanguage(const QString &language);

    bool isNewHelpItem(const QString &id) const;
    void setHelpItemDisplayed(const QString &id);

    int usageCounter(const QString &name) const;
    int incrementUsageCounter(const QString &name);

    bool hasTestValue(const QString &key);
    QString testValue(const QString &key);
    void setTestValue(const QString &key, const QString &text);

    // What a settings reset keeps: the first-start bookkeeping and the statistics identity.
    static QStringList keysKeptOnFlush();

private:
    void appendUnlessPresent(const QString &key, const QString &entry, const QVariant &defaultValue);
};

#endif
