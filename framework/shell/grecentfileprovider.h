#ifndef GRECENTFILEPROVIDER_H
#define GRECENTFILEPROVIDER_H

#include <QList>
#include <QObject>
#include <QStringList>

class GAction;
class QWidget;

// The recent-file list as five menu actions, newest first; the list itself lives in the setting
// "recentFileList". One process-wide instance, created on first use and never destroyed.
class GRecentFileProvider : public QObject
{
    Q_OBJECT

public:
    static constexpr int actionCount = 5;

    static GRecentFileProvider *instance();

    void addFile(const QString &path);
    void clear();
    // Shows and adds only files whose suffix equals this one, ignoring case; empty for all.
    void setFileSuffix(const QString &suffix);
    QString fileSuffix() const { return m_fileSuffix; }

    // Adds all five actions, hidden ones included, so they appear as soon as they are used.
    void addActionsTo(QWidget *widget) const;

    // The full path of the first shown entry; empty when nothing is shown.
    QString newestFile() const;

    QList<GAction *> actions() const { return m_actions; }
    QStringList displayNames() const { return m_displayNames; }

signals:
    void loadFile(const QString &fileName);
    void fileListRefreshed();

public slots:
    void openRecentFile();

private:
    GRecentFileProvider();

    void updateActions();
    bool matchesSuffix(const QString &path) const;

    QList<GAction *> m_actions;
    QStringList m_displayNames;
    QString m_fileSuffix;
};

#endif
