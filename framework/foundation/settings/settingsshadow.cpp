// The process's copies of its settings files, in a scratch folder of its own.
#include "settingsshadow.h"

#include "sidefiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMutexLocker>
#include <QRandomGenerator>

#include <memory>
#include <utility>

namespace {

using UserFilePlatform::Descriptor;
namespace Own = UserFilePlatform::OwnFolders;

const QString folderPrefix = QStringLiteral("ostrel-settings-");

// The process whose scratch folder name is: the number after the prefix; 0 where it is none.
qint64 processOfFolder(const QString &name)
{
    if (!name.startsWith(folderPrefix))
        return 0;
    const qsizetype end = name.indexOf(QLatin1Char('-'), folderPrefix.size());
    bool ok = false;
    const qint64 pid = name.mid(folderPrefix.size(), end - folderPrefix.size()).toLongLong(&ok);
    return ok && end > 0 ? pid : 0;
}

QString noFolderText()
{
    return QCoreApplication::translate("GSettingsBase", "no folder takes the settings on their way");
}

// Qt's own sync of a settings object on an update event would read the copy outside m_mutex;
// a shadow's objects sync only where the program asks.
class ShadowSettings : public QSettings
{
public:
    using QSettings::QSettings;

protected:
    bool event(QEvent *event) override
    {
        return event->type() == QEvent::UpdateRequest || QSettings::event(event);
    }
};

} // namespace

// The scratch folder of this process and the shadows in it. A forked child makes a folder of its
// own and leaves its parent's alone: Qt's settings code in the child still knows the parent's
// names, so they stay open and no new name is one of them.
class SettingsShadows
{
public:
    static SettingsShadows &current()
    {
        static QMutex mutex;
        // Never freed, nor the shadows in it: threads that the process does not join may still
        // make settings objects at its end. Only the folder goes then.
        static SettingsShadows *shadows = nullptr;
        static QList<SettingsShadows *> parents;
        QMutexLocker locker(&mutex);
        const qint64 pid = UserFilePlatform::processId();
        if (!shadows || shadows->m_pid != pid) {
            // The parent's stays as it is, see above.
            if (shadows)
                parents.append(shadows);
            shadows = new SettingsShadows(pid);
            struct FolderAtEnd
            {
                ~FolderAtEnd()
                {
                    QMutexLocker locker(&mutex);
                    if (shadows)
                        shadows->removeFolder();
                }
            };
            static const FolderAtEnd atEnd;
        }
        return *shadows;
    }

    // The process's own folder, at its end; the copies are gone then, and a later look reads
    // the file itself.
    void removeFolder()
    {
        QMutexLocker locker(&m_mutex);
        if (m_folder.isOpen() && m_pid == UserFilePlatform::processId())
            Own::removeFolder(m_base, m_folderName);
        m_folder = Descriptor();
        m_reason = noFolderText();
    }

    SettingsShadow *of(const QString &file, QString *reason)
    {
        QMutexLocker locker(&m_mutex);
        if (!m_folder.isOpen()) {
            *reason = m_reason;
            return nullptr;
        }
        // Keyed by the path as given, which every object of a store gives alike: no look at the
        // disk to make it whole on each construction.
        SettingsShadow *&shadow = m_shadows[file];
        if (!shadow)
            shadow = new SettingsShadow(QFileInfo(file).absoluteFilePath(), int(m_shadows.size()), m_folder, m_folderPath);
        return shadow;
    }

    // The folders of processes that are gone; with a target, also the folders of its writes of
    // earlier versions.
    void sweep(const QString &target = QString())
    {
        if (!m_base.isOpen())
            return;
        for (const QString &name : Own::namesIn(m_base)) {
            const qint64 pid = processOfFolder(name);
            if ((pid > 0 && SideFiles::processIsGone(pid))
                || (!target.isEmpty() && SideFiles::isLeftOver(target, name, SideFiles::Kind::Staged)
                    && UserFilePlatform::stateIn(m_base, name).folder))
                Own::removeFolder(m_base, name);
        }
    }

private:
    explicit SettingsShadows(qint64 pid)
        : m_pid(pid)
    {
        if (!choose())
            return;
        sweep();
        for (int tries = 0; tries < 100 && !m_folder.isOpen(); ++tries) {
            m_folderName = folderPrefix + QString::number(pid) + QLatin1Char('-')
                    + QString::number(QRandomGenerator::global()->generate(), 16);
            m_folder = Own::makeFolder(m_base, m_folderName, &m_reason);
        }
        if (m_folder.isOpen())
            m_folderPath = Own::pathTo(m_folder, m_basePath + QLatin1Char('/') + m_folderName);
    }

    // In memory where the user has a folder there: the runtime folder where it is as XDG says
    // (the user's alone) and in memory, else the system's shared memory folder; else the user's
    // state folder, on the disk.
    bool choose()
    {
        const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
        if (QFileInfo(runtime).isAbsolute()) {
            Descriptor folder = Own::open(runtime, nullptr);
            if (Own::isUsersAlone(folder) && Own::isInMemory(folder))
                return take(std::move(folder), runtime);
        }
        const QString shared = QStringLiteral("/dev/shm");
        Descriptor folder = Own::open(shared, nullptr);
        if ((Own::isStickyShared(folder) || Own::isUsersAlone(folder)) && Own::isInMemory(folder))
            return take(std::move(folder), shared);
        QString refusal;
        folder = UserFilePlatform::ownStateFolder(QStringLiteral("settings"), true, &refusal);
        if (folder.isOpen())
            return take(std::move(folder), QFileInfo(UserFilePlatform::keptFolder()).path() + QStringLiteral("/settings"));
        m_reason = refusal.isEmpty() ? noFolderText() : refusal;
        return false;
    }

    bool take(Descriptor folder, const QString &path)
    {
        m_base = std::move(folder);
        m_basePath = path;
        return true;
    }

    qint64 m_pid = 0;
    Descriptor m_base;
    QString m_basePath;
    Descriptor m_folder;
    QString m_folderName;
    QString m_folderPath;
    QString m_reason;
    QMutex m_mutex;
    QHash<QString, SettingsShadow *> m_shadows;
};

SettingsShadow *SettingsShadow::of(const QString &file, QString *reason)
{
    return SettingsShadows::current().of(file, reason);
}

void SettingsShadow::sweepLeftovers(const QString &target)
{
    SettingsShadows::current().sweep(target);
}

SettingsShadow::SettingsShadow(const QString &file, int index, const Descriptor &folder, const QString &folderPath)
    : m_file(file)
    , m_folder(folder)
    , m_folderPath(folderPath)
{
    const QString stem = QStringLiteral("settings-%1").arg(index);
    m_link = stem + QStringLiteral(".conf");
    m_writing = stem + QStringLiteral("-w");
    m_checkPrefix = stem + QStringLiteral("-check-");
    m_held = stem + QLatin1Char('-');
    m_held += QString(Own::nameLimit(folder) - m_held.size(), QLatin1Char('c'));
}

qint64 SettingsShadow::freshTime()
{
    m_lastTime = std::max(m_lastTime + 1, QDateTime::currentMSecsSinceEpoch());
    return m_lastTime;
}

bool SettingsShadow::fill(const QByteArray &bytes, QString *reason)
{
    // In place: a new file for each fill would cost more than the parse. Qt reads the copy only
    // under m_mutex (settings(), release()), and writes it only inside a write, under another name.
    m_filled = false;
    Descriptor copy = Own::openToWrite(m_folder, m_held, reason);
    if (!copy.isOpen() || !UserFilePlatform::writeAll(copy, bytes.constData(), bytes.size(), reason, 0)
        || !UserFilePlatform::cutTo(copy, bytes.size(), reason) || !Own::setModified(copy, freshTime(), reason)
        || !copy.close(reason))
        return false;
    m_filled = true;
    // The link, once made, is only ever turned in one step.
    return m_linked || pointAt(m_held, reason);
}

bool SettingsShadow::pointAt(const QString &name, QString *reason)
{
    const QString fresh = m_link + QStringLiteral(".new");
    UserFilePlatform::removeIn(m_folder, fresh, nullptr);
    if (!Own::symlink(m_folder, name, fresh, reason) || !UserFilePlatform::renameBetween(m_folder, fresh, m_folder, m_link, reason))
        return false;
    m_linked = true;
    return true;
}

bool SettingsShadow::nameAlso(const QString &name, const QString &other, QString *reason)
{
    // A volume without hard links (the state folder on vfat) moves the copy instead: the link
    // names nothing until it turns, under m_mutex.
    bool clash = false;
    return UserFilePlatform::linkIn(m_folder, name, other, nullptr, &clash)
            || UserFilePlatform::renameBetween(m_folder, name, m_folder, other, reason);
}

bool SettingsShadow::followLocked(QString *reason)
{
    if (m_inWrite)
        return true;
    // The name tells only whether to look; what the copy takes and the stamp it is filed under
    // come from one descriptor.
    if (m_filled && Own::stampOf(m_file) == m_filledFrom)
        return true;
    QByteArray bytes;
    QByteArray stamp;
    if (!Own::readStamped(m_file, &bytes, &stamp, reason) || !fill(bytes, reason))
        return false;
    m_filledFrom = stamp;
    return true;
}

std::unique_ptr<QSettings> SettingsShadow::settings(QString *reason)
{
    QMutexLocker locker(&m_mutex);
    if (!followLocked(reason))
        return nullptr;
    auto settings = std::make_unique<ShadowSettings>(name(), QSettings::IniFormat);
    settings->setFallbacksEnabled(false);
    return settings;
}

void SettingsShadow::release(std::unique_ptr<QSettings> &settings)
{
    QMutexLocker locker(&m_mutex);
    settings.reset();
}

bool SettingsShadow::beginWrite(const QByteArray &fileBytes, const QByteArray &fileStamp, QString *reason)
{
    QMutexLocker locker(&m_mutex);
    m_inWrite = true;
    if (!m_filled || fileStamp != m_filledFrom) {
        if (!fill(fileBytes, reason))
            return false;
        m_filledFrom = fileStamp;
    }
    // Two names for the one copy while the link turns, so that it always names it.
    UserFilePlatform::removeIn(m_folder, m_writing, nullptr);
    return nameAlso(m_held, m_writing, reason) && pointAt(m_writing, reason) && UserFilePlatform::removeIn(m_folder, m_held, nullptr);
}

bool SettingsShadow::readText(QByteArray *text, QString *reason)
{
    const Descriptor copy = Own::openFile(m_folder, m_writing, reason);
    return copy.isOpen() && UserFilePlatform::readWhole(copy, text, reason);
}

QString SettingsShadow::checkName()
{
    const QString name = m_checkPrefix + QString::number(++m_checks);
    bool clash = false;
    return UserFilePlatform::linkIn(m_folder, m_writing, name, nullptr, &clash) ? m_folderPath + QLatin1Char('/') + name : QString();
}

void SettingsShadow::dropCheckName(const QString &name)
{
    UserFilePlatform::removeIn(m_folder, QFileInfo(name).fileName(), nullptr);
}

void SettingsShadow::endWrite(const QByteArray &fileStamp, bool lookAgain)
{
    QMutexLocker locker(&m_mutex);
    QString reason;
    if (UserFilePlatform::stateIn(m_folder, m_writing).exists) {
        UserFilePlatform::removeIn(m_folder, m_held, nullptr);
        if (nameAlso(m_writing, m_held, &reason) && pointAt(m_held, &reason)) {
            UserFilePlatform::removeIn(m_folder, m_writing, nullptr);
        } else {
            // The next look fills the copy afresh and turns the link to it.
            m_linked = false;
            m_filled = false;
        }
    }
    // Qt's save gave the copy the time of now; a later copy needs a later one.
    m_lastTime = std::max(m_lastTime, QDateTime::currentMSecsSinceEpoch());
    m_filledFrom = fileStamp;
    if (lookAgain)
        m_filled = false;
    m_inWrite = false;
}
