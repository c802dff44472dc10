#ifndef MULTIFILEOUTPUT_H
#define MULTIFILEOUTPUT_H

#include "answersink.h"
#include "error.h"
#include "sidefiles.h"
#include "userfilewrite.h"
#include "userfilewritebatch.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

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
    QSet<QString> m_present; // folders known to be there
};

// The rendered text of a multi-file exporter, split at lines "--- name ---" into files inside
// folder as it arrives, or the files a writer hands over whole (beginFile); commit replaces every
// target or none. Each file reaches the write road in pieces of at most RenderProtocol::partSize
// as its content arrives, however large it is. Made by the publish that writes it; used by one
// thread at a time.
class MultiFileOutput : public AnswerSink
{
public:
    explicit MultiFileOutput(const QString &folder);
    ~MultiFileOutput() override;

    // The next bytes of the text: each file is staged once its end has arrived.
    void write(QByteArrayView bytes);
    void take(QByteArrayView bytes) override;
    // The bytes from here on are this file's content as it is, without lines to split or trim.
    void beginFile(const QString &name) override;
    QStringList commitStaged() override;

    // Ends the last line and the last file; false after any failure.
    bool finish();
    // The first failure, when there was one.
    const std::optional<Error> &failure() const { return m_failure; }
    // Replaces the targets, with the flushes batched; throws Error when one cannot be replaced.
    // The files replaced before it get their earlier content back; the error names each file
    // that keeps its new content, and the copy that holds its earlier content.
    void commit();
    // After commit: the lines that name copies of earlier content that killed writes of these
    // files left.
    const QStringList &notes() const { return m_notes; }

private:
    struct StagedFile
    {
        QString path;   // as the text names it, for the messages
        QString target; // links followed
        QString key; // the cleaned target, so that two spellings of one file are one file
        std::unique_ptr<UserFileWrite> write;
    };
    enum class Line { Start, Candidate, Content };

    void endLine();
    void contentLineStarts();
    void marker(const QString &name);
    // Starts the file of a name the output gives, once it is known to stay inside the folder.
    void startNamed(const QString &name);
    void feed(const char *data, qint64 size);
    // Hands what the current file holds to its write, in pieces; false after a failure.
    bool spill();
    bool writeToFile(QByteArrayView bytes);
    void startFile(const QString &name);
    void finishFile();
    void fail(const QString &path, const QString &reason);
    // failure, followed by a line for each file replaced before the one that failed which keeps
    // its new content.
    QString withPutBack(const QString &failure, int replaced) const;
    void discard();

    QString m_folder;
    Line m_line = Line::Start;
    QByteArray m_candidate;
    bool m_separatorPending = false;
    bool m_open = false;      // a file is being written
    bool m_whole = false;     // files come named, whole (beginFile): no lines are split or trimmed
    bool m_fileOpened = false; // the current file's write has taken bytes
    QByteArray m_content;     // the content of that file not yet handed to its write
    bool m_started = false;   // the current file has content beyond its leading line breaks
    qint64 m_pendingBreaks = 0;
    std::vector<StagedFile> m_staged;
    SideFileSweep m_sweep;
    QHash<QString, QString> m_fileKeys;   // key of each staged file, to its target
    QHash<QString, QString> m_folderKeys; // key of each folder above a staged file, to that file's target
    OutputFolders m_folders;
    UserFileWriteBatch m_batch;
    std::optional<Error> m_failure;
    bool m_committed = false;
    QStringList m_notes;
};

// The rendered text of a single-file exporter, staged beside its file as it arrives, so that it is
// never held whole; the folder that is to hold the file is made with the first bytes. Taken over
// by the RenderedWrite that checks and replaces the file; destroyed before that, it removes the
// staged file and the folders it made, and the file keeps what it held. Used by one thread at a
// time.
class SingleFileOutput : public AnswerSink
{
public:
    explicit SingleFileOutput(const QString &path);
    ~SingleFileOutput() override;

    // The next bytes of the file.
    void write(QByteArrayView bytes);
    void take(QByteArrayView bytes) override { write(bytes); }
    // The folder made for the file goes again when the file cannot be replaced.
    QStringList commitStaged() override;

    // The last bytes have arrived; false after any failure.
    bool finish();
    // The first failure, when there was one.
    const std::optional<Error> &failure() const { return m_failure; }

private:
    bool startFile();

    QString m_path;
    OutputFolders m_folders;
    std::unique_ptr<UserFileWrite> m_write;
    std::optional<Error> m_failure;
};

// The write of a publish's rendered bytes, one file or split into many, with the flushes batched.
// Made by the publish that writes the bytes; it touches nothing but its files, so it may run on
// a thread of its own.
class RenderedWrite
{
public:
    RenderedWrite(const QString &outputPath, const QByteArray &bytes, bool multiFile);
    // What an answer staged as it arrived (a MultiFileOutput or a SingleFileOutput): write ends
    // the last file and puts them in place, and throws Error when one could not be staged;
    // nothing is replaced then.
    explicit RenderedWrite(std::unique_ptr<AnswerSink> staged);
    ~RenderedWrite();
    RenderedWrite(const RenderedWrite &) = delete;
    RenderedWrite &operator=(const RenderedWrite &) = delete;

    // Writes every file, once. Throws Error, with what the files hold then.
    void write();
    // Once written: the lines that name copies of earlier content that killed writes left.
    QStringList notes() const;

private:
    void writeSingle();
    void writeMulti();

    QString m_path;
    QByteArray m_bytes;
    bool m_multiFile = false;
    std::unique_ptr<AnswerSink> m_staged;
    QStringList m_notes;
    // One file.
    OutputFolders m_folders;
    UserFileWrite::Result m_result;
    // Many files.
    std::unique_ptr<MultiFileOutput> m_output;
};

// Splits the whole bytes of a multi-file publish at lines "--- name ---" into files inside
// folder, replacing all of them or none. Throws Error.
void writeMultiFileBytes(const QString &folder, const QByteArray &bytes);

#endif
