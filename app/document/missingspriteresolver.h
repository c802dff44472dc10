#ifndef MISSINGSPRITERESOLVER_H
#define MISSINGSPRITERESOLVER_H

#include <QCoreApplication>
#include <QMultiHash>
#include <QString>
#include <QStringList>

#include <functional>

class Element;
class ElementListModel;
class GListDialog;
class QWidget;

// Repairs the image paths of a freshly read project whose sprite files have moved: lists the
// missing files and, as the user chooses, repoints them to files of the same name found below a
// folder, removes them, or leaves them. Made on the stack of the loading code for one load; the
// user is asked through the choosers that code hands in.
class MissingSpriteResolver
{
    Q_DECLARE_TR_FUNCTIONS(MissingSpriteResolver)

public:
    // Runs a built dialog modally and returns its result.
    using ListDialogRunner = std::function<int(GListDialog &dialog)>;
    using FolderChooser =
        std::function<QString(QWidget *parent, const QString &caption, const QString &dir)>;
    // How the user is asked. Without a dialog runner every question counts as closed (the
    // sprites stay missing), without a folder chooser every search as cancelled.
    struct Choosers
    {
        ListDialogRunner runDialog;
        FolderChooser chooseFolder;
    };

    explicit MissingSpriteResolver(QWidget *window, const Choosers &choosers = Choosers());

    void run(ElementListModel *document);
    bool hasChanges() const { return !m_changes.isEmpty(); }
    void showSummary();
    // The loading code's whole sequence: run, and when the document changed show the summary
    // and mark it modified. Returns whether it changed.
    bool resolve(ElementListModel *document);

    QStringList missingFiles() const { return m_missing; }
    QStringList changes() const { return m_changes; }
    // Paths compared while asking whether entries are missing, for telling a search from a walk.
    quint64 pathComparisons() const { return m_comparisons; }

    void setListDialogRunner(const ListDialogRunner &runner) { m_runDialog = runner; }
    void setFolderChooser(const FolderChooser &chooser) { m_chooseFolder = chooser; }

    static QString normalisedPath(const QString &path);
    static QString bestMatch(const QString &missingPath, const QStringList &candidates);
    static int commonPrefixLength(const QString &a, const QString &b);
    static int commonSuffixLength(const QString &a, const QString &b);

private:
    void collectMissingFiles(ElementListModel *document);
    int askUser();
    void removeMissingFiles(ElementListModel *document);
    void scanFolder(const QString &folder);
    void applyFoundFiles(ElementListModel *document);
    bool isMissing(const QString &entry) const;
    void forEachMissingEntry(ElementListModel *document,
                             const std::function<void(Element *, const QString &)> &repair);

    QWidget *m_window;
    QMultiHash<QString, QString> m_foundFiles;
    // Sorted, without repeats.
    QStringList m_missing;
    QStringList m_changes;
    mutable quint64 m_comparisons = 0;
    ListDialogRunner m_runDialog;
    FolderChooser m_chooseFolder;
};

#endif
