#ifndef GRECENTFILEPROVIDER_H
#define GRECENTFILEPROVIDER_H

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

class GAction;
class QWidget;

// The recent-file list as five menu actions, newest first; the list itself lives in the setting
// "recentFileList". Whether each stored file is there, and its real name, is asked off the
// window's thread (FileLook): a file not yet looked at is listed as it is stored, a file found
// missing is left out, and the list is told again (fileListRefreshed) when an answer changes
// it. One process-wide instance, created on first use and never destroyed.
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

    // Shows the stored list, and asks again about every stored file.
    void updateActions();
    // Shows the stored list by what the looks have told so far.
    void showStored();
    void lookAt(const QString &path);
    void looked(const QString &path, bool isFile, const QString &canonical);
    bool matchesSuffix(const QString &path) const;

    // What the last answer about a stored path told.
    struct Seen
    {
        bool isFile = false;
        QString canonical;
    };
    QHash<QString, Seen> m_seen;
    // Paths being looked at; true when they are to be looked at again once answered, so that no
    // second thread waits on a volume that does not answer.
    QHash<QString, bool> m_looking;
    QList<GAction *> m_actions;
    QStringList m_displayNames;
    QString m_fileSuffix;
};

#endif
