/*
 * Finds the image paths in a document that are no longer regular files and lets the user choose
 * what happens to them. A run collects those paths in sorted order, asks once, and then either
 * drops the entries or scans a chosen folder and repoints them to files with the same name. Both
 * repairs walk the elements again through forEachMissingEntry, which tests each entry against the
 * sorted list, and both add a line to m_changes for what they alter. Those lines decide whether
 * resolve shows a summary and marks the document modified.
 */
#include "missingspriteresolver.h"

#include "element.h"
#include "elementlistmodel.h"
#include "filetools.h"
#include "glistdialog.h"

#include <QDir>
#include <QFileInfo>
#include <QQueue>

#include <algorithm>

namespace {
// Zero stays free, because askUser returns it when there is no dialog runner.
enum Answer { Continue = 1, Search = 2, Remove = 3, ContinueWithout = 4 };
}

MissingSpriteResolver::MissingSpriteResolver(QWidget *window, const Choosers &choosers)
    : m_window(window), m_runDialog(choosers.runDialog), m_chooseFolder(choosers.chooseFolder)
{
}

// An entry img\a.png, with /p as the working directory, becomes /p/img/a.png. Relative names
// depend on that directory, so it must not change between collecting and comparing.
QString MissingSpriteResolver::normalisedPath(const QString &path)
{
    QString result = QFileInfo(path).absoluteFilePath();
    result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    result.replace(QLatin1String("//"), QLatin1String("/"));
    return result;
}

void MissingSpriteResolver::run(ElementListModel *document)
{
    collectMissingFiles(document);
    if (m_missing.isEmpty())
        return;
    switch (askUser()) {
    case Remove:
        removeMissingFiles(document);
        break;
    case Search: {
        // The list is not empty here, so first() is valid.
        const QString start = QFileInfo(m_missing.first()).absolutePath();
        scanFolder(m_chooseFolder ? m_chooseFolder(m_window, tr("Select search path"), start) : QString());
        applyFoundFiles(document);
        break;
    }
    default:
        break;
    }
}

bool MissingSpriteResolver::resolve(ElementListModel *document)
{
    run(document);
    if (!hasChanges())
        return false;
    showSummary();
    document->setModified(true);
    return true;
}

void MissingSpriteResolver::collectMissingFiles(ElementListModel *document)
{
    // The list starts afresh on each run, while m_changes keeps the lines of earlier runs, so
    // hasChanges speaks for the resolver's whole life.
    m_missing.clear();
    for (int row = 0; row < document->rowCount(); ++row) {
        const Element *element = document->elementAt(row);
        if (!element)
            continue;
        for (const QString &entry : element->imageFileNames()) {
            if (!FileTools::isRegularFile(entry))
                m_missing.append(normalisedPath(entry));
        }
    }
    // std::unique drops only neighbouring repeats, so the sort must come first; isMissing relies
    // on the same order for its binary search.
    std::sort(m_missing.begin(), m_missing.end());
    m_missing.erase(std::unique(m_missing.begin(), m_missing.end()), m_missing.end());
}

int MissingSpriteResolver::askUser()
{
    GListDialog dialog(m_window, tr("Sprites not found"),
                       tr("Failed to load following sprite images:"));
    dialog.addButton(tr("Search..."), Search);
    dialog.addButton(tr("Remove from project"), Remove);
    dialog.addButton(tr("Continue without sprite"), ContinueWithout);
    for (const QString &path : std::as_const(m_missing))
        dialog.addItem(path);
    return m_runDialog ? m_runDialog(dialog) : 0;
}

// The missing list holds normalised paths, so entries are compared in that form too; an entry
// written with backslashes or doubled slashes would otherwise be listed but never repaired. A file
// that has come back while the dialog was open is left alone.
bool MissingSpriteResolver::isMissing(const QString &entry) const
{
    if (FileTools::isRegularFile(entry))
        return false;
    // The list is sorted, so a binary search answers as the list's own contains would.
    const QString path = normalisedPath(entry);
    const auto less = [this](const QString &a, const QString &b) {
        ++m_comparisons;
        return a < b;
    };
    const auto found = std::lower_bound(m_missing.cbegin(), m_missing.cend(), path, less);
    // lower_bound gives the first path not less than the wanted one, which may be another: in a
    // list of a and c, a search for b stops at c.
    return found != m_missing.cend() && *found == path;
}

// Each body's entries are copied before the walk, so repair may change the body's list.
void MissingSpriteResolver::forEachMissingEntry(
    ElementListModel *document, const std::function<void(Element *, const QString &)> &repair)
{
    for (int row = 0; row < document->rowCount(); ++row) {
        Element *element = document->elementAt(row);
        if (!element)
            continue;
        const QStringList entries = element->imageFileNames();
        for (const QString &entry : entries) {
            if (isMissing(entry))
                repair(element, entry);
        }
    }
}

void MissingSpriteResolver::removeMissingFiles(ElementListModel *document)
{
    forEachMissingEntry(document, [this](Element *element, const QString &entry) {
        element->removeImageFileDirect(entry);
        m_changes.append(element->name() + tr(": removed sprite ") + entry);
    });
}

void MissingSpriteResolver::scanFolder(const QString &folder)
{
    static const QStringList accepted = {QStringLiteral("png"), QStringLiteral("jpg"),
                                         QStringLiteral("jpeg"), QStringLiteral("bmp"),
                                         QStringLiteral("xpm")};
    // Cleared before the early return, so that a cancelled search finds nothing and
    // applyFoundFiles changes nothing.
    m_foundFiles.clear();
    if (folder.isEmpty())
        return;
    // Breadth-first without a depth limit; symbolic links are not followed, so the walk ends.
    QQueue<QString> queue;
    queue.enqueue(folder);
    while (!queue.isEmpty()) {
        const QString path = queue.dequeue();
        const QFileInfo info(path);
        if (info.isDir()) {
            const QStringList names = QDir(path).entryList(
                QDir::Dirs | QDir::Files | QDir::Drives | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                QDir::Unsorted);
            const QString prefix =
                path.endsWith(QDir::separator()) ? path : path + QDir::separator();
            for (const QString &name : names)
                queue.enqueue(prefix + name);
        } else if (info.isFile() && accepted.contains(info.suffix().toLower())) {
            // Only the suffix test ignores case: Hero.PNG is accepted but stored under that exact
            // name, so a missing hero.png does not match it.
            m_foundFiles.insert(info.fileName(), path);
        }
    }
}

void MissingSpriteResolver::applyFoundFiles(ElementListModel *document)
{
    forEachMissingEntry(document, [this](Element *element, const QString &entry) {
        const QString missing = normalisedPath(entry);
        // The multi-hash gives the path inserted last first.
        const QStringList candidates = m_foundFiles.values(QFileInfo(missing).fileName());
        if (candidates.isEmpty())
            return;
        const QString replacement =
            candidates.size() == 1 ? candidates.first() : bestMatch(missing, candidates);
        element->addImageFileDirect(replacement);
        // The current image is compared with the old entry before that entry is removed, and moves
        // to the replacement already added.
        if (element->currentImageName() == entry)
            element->setCurrentImageNameDirect(replacement);
        element->removeImageFileDirect(entry);
        m_changes.append(element->name() + tr(": Updated file path ") + entry
                         + QStringLiteral(" --> ") + replacement);
    });
}

QString MissingSpriteResolver::bestMatch(const QString &missingPath, const QStringList &candidates)
{
    if (candidates.isEmpty())
        return QString();
    QString result = candidates.first();
    int bestScore = 0;
    for (const QString &candidate : candidates) {
        const int score = commonPrefixLength(candidate, missingPath)
                          + commonSuffixLength(candidate, missingPath);
        // A tie keeps the earlier candidate, which from applyFoundFiles is the file the scan came
        // upon later.
        if (score > bestScore) {
            bestScore = score;
            result = candidate;
        }
    }
    return result;
}

int MissingSpriteResolver::commonPrefixLength(const QString &a, const QString &b)
{
    const qsizetype limit = std::min(a.size(), b.size());
    qsizetype count = 0;
    while (count < limit && a.at(count) == b.at(count))
        ++count;
    return int(count);
}

// Compares from the last character backwards; the shorter length bounds the walk, so a.png against
// ba.png gives 5.
int MissingSpriteResolver::commonSuffixLength(const QString &a, const QString &b)
{
    const qsizetype limit = std::min(a.size(), b.size());
    qsizetype count = 0;
    while (count < limit && a.at(a.size() - 1 - count) == b.at(b.size() - 1 - count))
        ++count;
    return int(count);
}

void MissingSpriteResolver::showSummary()
{
    if (m_changes.isEmpty())
        return;
    GListDialog dialog(m_window, tr("Summary"),
                       tr("Following changes have been made:"));
    dialog.addButton(tr("Continue"), Continue);
    for (const QString &line : std::as_const(m_changes))
        dialog.addItem(line);
    // The summary offers one button, so the dialog's result is ignored.
    if (m_runDialog)
        m_runDialog(dialog);
}
