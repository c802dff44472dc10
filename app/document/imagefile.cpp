#include "imagefile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>

namespace {

// The translation context of the reader's messages; lupdate finds them as ImageFile::tr.
struct ImageFileTexts
{
    Q_DECLARE_TR_FUNCTIONS(ImageFile)
};

} // namespace

namespace ImageFile {

bool isRegularFile(const QString &path)
{
    // Follows links: a link to a regular file is read, a link to a pipe is not.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QImage read(const QString &path, QString *reason)
{
    const auto fail = [reason](const QString &text) {
        if (reason)
            *reason = text;
        return QImage();
    };
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return fail(ImageFileTexts::tr("the file does not exist"));
    if (!info.isFile())
        return fail(ImageFileTexts::tr("it is not a regular file"));
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull())
        return fail(ImageFileTexts::tr("it is not a readable image (%1)").arg(reader.errorString()));
    if (reason)
        reason->clear();
    return image;
}

} // namespace ImageFile
