/*
 * Keeps five reusable actions in step with the stored list. Adding a file, clearing the list or
 * changing the suffix ends in updateActions, which first fills the actions from what is already
 * known and then starts a look at every stored path. Each answer comes back through looked, which
 * records it in m_seen and refills the actions only when it tells something new.
 */
#include "grecentfileprovider.h"

#include "documentpaths.h"
#include "filelook.h"
#include "filetools.h"
#include "gaction.h"
#include "gsettings.h"

#include <QFileInfo>
#include <QSet>
#include <QWidget>

#include <memory>

GRecentFileProvider::GRecentFileProvider()
{
    // The actions are made once and afterwards only refilled, so a widget that got them through
    // addActionsTo stays current. All five must exist before updateActions runs, since showStored
    // indexes m_actions up to actionCount.
    for (int i = 0; i < actionCount; ++i) {
        auto *action = new GAction(this);
        action->setVisible(false);
        connect(action, &QAction::triggered, this, &GRecentFileProvider::openRecentFile);
        m_actions.append(action);
    }
    updateActions();
}

GRecentFileProvider *GRecentFileProvider::instance()
{
    static GRecentFileProvider *provider = new GRecentFileProvider();
    return provider;
}

void GRecentFileProvider::addFile(const QString &path)
{
    // The canonical form makes one entry of every spelling of the same file.
    const QString file = DocumentPaths::canonical(path);
    if (!matchesSuffix(file))
        return;
    GSettings settings;
    settings.addRecentFile(file);
    updateActions();
    emit fileListRefreshed();
}

void GRecentFileProvider::clear()
{
    GSettings settings;
    settings.clearRecentFiles();
    updateActions();
    emit fileListRefreshed();
}

void GRecentFileProvider::setFileSuffix(const QString &suffix)
{
    m_fileSuffix = suffix;
    updateActions();
    emit fileListRefreshed();
}

void GRecentFileProvider::addActionsTo(QWidget *widget) const
{
    for (GAction *action : m_actions)
        widget->addAction(action);
}

QString GRecentFileProvider::newestFile() const
{
    // showStored fills the actions from the front, so a hidden first action means that nothing is
    // shown.
    const QAction *first = m_actions.first();
    return first->isVisible() ? first->data().toString() : QString();
}

void GRecentFileProvider::openRecentFile()
{
    if (auto *action = qobject_cast<GAction *>(sender()))
        emit loadFile(action->data().toString());
}

bool GRecentFileProvider::matchesSuffix(const QString &path) const
{
    return m_fileSuffix.isEmpty()
        || QFileInfo(path).suffix().compare(m_fileSuffix, Qt::CaseInsensitive) == 0;
}

void GRecentFileProvider::updateActions()
{
    showStored();
    const QStringList stored = GSettings().recentFiles();
    for (const QString &path : stored)
        lookAt(path);
}

void GRecentFileProvider::lookAt(const QString &path)
{
    // One look per path at a time: however many calls come in while it runs, they only set the
    // flag, and looked then starts a single further look.
    if (m_looking.contains(path)) {
        m_looking[path] = true;
        return;
    }
    m_looking.insert(path, false);
    // Both functions share this answer: the first fills it in, the second reads it, and it lives
    // as long as either still holds it.
    auto answer = std::make_shared<Seen>();
    FileLook::await(
            this,
            [path, answer](FileLook::Looker &looker) {
                answer->isFile = looker.isFile(path);
                if (answer->isFile)
                    answer->canonical = looker.canonical(path);
            },
            [this, path, answer] { looked(path, answer->isFile, answer->canonical); },
            // A file not yet looked at is listed as it is stored.
            [](const QString &) {});
}

void GRecentFileProvider::looked(const QString &path, bool isFile, const QString &canonical)
{
    // Taking the entry out must come before lookAt is called again; were it still there, lookAt
    // would only set the flag and no look would start.
    const bool again = m_looking.take(path);
    const auto earlier = m_seen.constFind(path);
    const bool changed = earlier == m_seen.constEnd() || earlier->isFile != isFile || earlier->canonical != canonical;
    m_seen.insert(path, {isFile, canonical});
    if (again)
        lookAt(path);
    // An unchanged answer ends here, so listeners do not rebuild for nothing. A changed one calls
    // showStored, not updateActions, so that an answer does not start a new round of looks.
    if (!changed)
        return;
    showStored();
    emit fileListRefreshed();
}

void GRecentFileProvider::showStored()
{
    const QStringList stored = GSettings().recentFiles();
    QStringList shown;
    QSet<QString> seen;
    for (const QString &path : stored) {
        // Counts the shown entries, not the stored ones: with eight stored and two of them found
        // missing, the first five of the other six appear.
        if (shown.size() == actionCount)
            break;
        if (!matchesSuffix(path))
            continue;
        const auto looked = m_seen.constFind(path);
        if (looked != m_seen.constEnd() && !looked->isFile)
            continue;
        // Lists written before paths were stored canonically may name a file twice.
        const QString key = looked != m_seen.constEnd() ? looked->canonical : DocumentPaths::cleaned(path);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        shown.append(path);
    }
    m_displayNames = FileTools::uniqueDisplayNames(shown);
    for (int i = 0; i < actionCount; ++i) {
        GAction *action = m_actions.at(i);
        if (i < shown.size()) {
            // A "&" in a file name is no mnemonic.
            QString text = m_displayNames.at(i);
            action->setText(text.replace(QLatin1Char('&'), QLatin1String("&&")));
            action->setData(shown.at(i));
            action->setToolTip(shown.at(i));
            action->setVisible(true);
        } else {
            action->setText(QString());
            action->setData(QVariant());
            action->setToolTip(QString());
            action->setVisible(false);
        }
    }
}
