#include "publisher.h"

#include "multifileoutput.h"
#include "publishjob.h"

void publishProject(const QString &outputPath, const ElementListModel &document,
                    const std::function<void(int done, int total)> &progress,
                    const PublishedPiecesObserver &piecesMade)
{
    PublishJob job(outputPath, document);
    job.setPiecesObserver(piecesMade);
    if (progress)
        QObject::connect(&job, &PublishJob::progress, &job, progress);
    job.run();
}

void writeMultiFileOutput(const QString &folder, const QString &text)
{
    writeMultiFileBytes(folder, text.toUtf8());
}
