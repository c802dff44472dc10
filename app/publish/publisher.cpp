/*
 * Runs a whole publish on the calling thread, returning once it has ended, and passes text to the
 * multi-file writer as UTF-8.
 */
#include "publisher.h"

#include "multifileoutput.h"
#include "publishjob.h"

void publishProject(const QString &outputPath, const ElementListModel &document,
                    const std::function<void(int done, int total)> &progress, QStringList *warnings)
{
    PublishJob job(outputPath, document);
    if (progress)
        QObject::connect(&job, &PublishJob::progress, &job, progress);
    // A failed run throws here, leaving the caller's warnings untouched.
    job.run();
    if (warnings)
        *warnings = job.warnings();
}

void writeMultiFileOutput(const QString &folder, const QString &text)
{
    writeMultiFileBytes(folder, text.toUtf8());
}
