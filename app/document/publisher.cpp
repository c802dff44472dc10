/*
 * Runs a publish and writes its output, reporting failures as thrown Error objects. publishProject
 * wires the caller's callbacks to a PublishJob and runs it. The multi-file functions share one
 * path through MultiFileOutput, with text first turned into UTF-8. A single file goes through
 * QSaveFile, which replaces the target at commit, unless direct writing was allowed for it.
 */
#include "publisher.h"

#include "error.h"
#include "filetools.h"
#include "multifileoutput.h"
#include "publishjob.h"
#include "wholewritedevice.h"

#include <QCoreApplication>
#include <QSaveFile>

namespace {

// The translation context of the publisher's messages; lupdate finds them as Publisher::tr.
struct Publisher
{
    Q_DECLARE_TR_FUNCTIONS(Publisher)
};

QString publishFailure(const QString &outputPath, const QString &reason)
{
    return Publisher::tr("Failed to write %1: %2").arg(outputPath, reason);
}

Error fileFailure(const QString &path, const QIODevice &device)
{
    return Error(FileTools::writeFailureText(path, device.errorString()));
}

void checkOutputFolder(const QString &folder)
{
    // Without a folder every name would be joined to "/" and land at the filesystem root.
    if (folder.isEmpty())
        throw Error(publishFailure(folder, Publisher::tr("no output folder given")));
}

} // namespace

void publishProject(const QString &outputPath, const ElementListModel &document,
                    const std::function<void(int done, int total)> &progress,
                    const PublishedPiecesObserver &piecesMade)
{
    PublishJob job(outputPath, document);
    job.setPiecesObserver(piecesMade);
    // An empty std::function must stay unconnected, as calling it on a signal would throw
    // std::bad_function_call.
    if (progress)
        QObject::connect(&job, &PublishJob::progress, &job, progress);
    job.run();
}

void writeMultiFileOutput(const QString &folder, const QString &text)
{
    writeMultiFileBytes(folder, text.toUtf8());
}

void writeMultiFileBytes(const QString &folder, const QByteArray &utf8)
{
    checkOutputFolder(folder);
    MultiFileOutput output(folder);
    output.write(utf8);
    output.finish();
    // Comes last, so an exception from write or finish leaves the function before anything is
    // committed.
    output.commit();
}

void writeSingleFileOutput(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    FileTools::allowDirectWriteWhereNeeded(file);
    // Once QSaveFile writes straight into the target, cancelWriting cannot bring the old content
    // back, so this case is handed to FileTools::writeFile before the file is opened.
    if (file.directWriteFallback()) {
        FileTools::writeFile(path, bytes, true);
        return;
    }
    // Declared outside the try block so that the catch block can have the folders made for this
    // file removed again.
    OutputFolders folders;
    const QString notMade = folders.makeParentOf(path);
    if (!notMade.isEmpty())
        throw Error(FileTools::writeFailureText(path, notMade));
    try {
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
            throw fileFailure(path, file);
        WholeWriteDevice whole(&file);
        whole.write(bytes);
        if (whole.failed())
            throw Error(FileTools::writeFailureText(path, whole.failure()));
        QString reason;
        if (!FileTools::commitWhole(file, &reason))
            throw Error(FileTools::writeFailureText(path, reason));
    } catch (const Error &) {
        file.cancelWriting();
        folders.removeMade();
        throw;
    }
}
