#ifndef MULTIFILEOUTPUT_H
#define MULTIFILEOUTPUT_H

#include "error.h"
#include "keptfile.h"
#include "sidefiles.h"

#include <QByteArray>
#include <QIODevice>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QFile;

// Folders made for published files, so that a publish that fails can take away what it made.
class OutputFolders
{
public:
    // Makes the folder that will hold filePath, with the missing folders above it; the system's
    // reason when one could not be made, otherwise empty.
    QString makeParentOf(const QString &filePath);
    // Removes the folders made, deepest first, as far as they are empty.
    void removeMade();

private:
    QStringList m_made;
};

// The rendered text of a multi-file exporter, split at lines "--- name ---" into files inside
// folder as it arrives. Every file goes to a temporary file beside its target; commit replaces
// the targets only once all of them are written and checked, and a failure, or destruction
// without commit, removes the temporary files and replaces nothing. Side files that a publish
// of the same files left when its process died are removed.
class MultiFileOutput : public QIODevice
{
public:
    explicit MultiFileOutput(const QString &folder);
    ~MultiFileOutput() override;

    // Ends the last line and the last file; false after any failure.
    bool finish();
    // The first failure, when there was one.
    const std::optional<Error> &failure() const { return m_failure; }
    // Replaces the targets; throws Error when one cannot be replaced. A rename that fails after
    // the others were checked puts back the files renamed before it, where the filesystem kept
    // a second name for them; the error names each file that keeps its new content.
    void commit();

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    struct StagedFile
    {
        QString target;
        QString key;       // the cleaned target, so that two spellings of one file are one file
        QString temporary;
        bool inPlace = false; // no temporary file beside the target: copied into it at commit
        bool hadEarlier = false; // the target was there when the file was started
        KeptFile kept;     // the earlier file while the targets are replaced
    };
    enum class Line { Start, Candidate, Content };

    void endLine();
    void contentLineStarts();
    void marker(const QString &name);
    void feed(const char *data, qint64 size);
    void startFile(const QString &name);
    void finishFile();
    void fail(const QString &path, const QString &reason);
    void failCurrentFile(const QString &reason);
    // Why staged cannot replace its target now; empty when it can.
    static QString replaceRefusal(const StagedFile &staged);
    // Undoes the first renamed replacements, then discards the rest; failure, followed by a line
    // for each file that keeps its new content.
    QString withPutBack(const QString &failure, int renamed);
    void discard();

    QString m_folder;
    Line m_line = Line::Start;
    QByteArray m_candidate;
    bool m_separatorPending = false;
    std::unique_ptr<QFile> m_file;
    bool m_started = false;   // the current file has content beyond its leading line breaks
    qint64 m_pendingBreaks = 0;
    QList<StagedFile> m_staged;
    SideFileSweep m_sweep;
    QHash<QString, QString> m_fileKeys;   // key of each staged file, to its target
    QHash<QString, QString> m_folderKeys; // key of each folder above a staged file, to that file's target
    OutputFolders m_folders;
    std::optional<Error> m_failure;
    bool m_committed = false;
};

#endif
