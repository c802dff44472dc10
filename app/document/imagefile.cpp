#include "imagefile.h"

#include "filetools.h"

#include <QCoreApplication>
#include <QImageReader>

namespace {

// The translation context of the reader's messages; lupdate finds them as ImageFile::tr.
struct ImageFileTexts
{
    Q_DECLARE_TR_FUNCTIONS(ImageFile)
};

} // namespace

namespace ImageFile {

namespace {

QString unreadable(const QImageReader &reader)
{
    return ImageFileTexts::tr("it is not a readable image (%1)").arg(reader.errorString());
}

} // namespace

QImage read(const QString &path, QString *reason)
{
    if (!FileTools::isRegularFile(path, reason))
        return QImage();
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull() && reason)
        *reason = unreadable(reader);
    return image;
}

QSize readSize(const QString &path, QString *reason)
{
    if (!FileTools::isRegularFile(path, reason))
        return QSize();
    QImageReader reader(path);
    QSize size;
    if (reader.canRead()) {
        size = reader.size();
        // A format that tells its size only by decoding is decoded, and the pixels let go.
        if (!size.isValid())
            size = reader.read().size();
    }
    if (size.isEmpty()) {
        if (reason)
            *reason = unreadable(reader);
        return QSize();
    }
    return size;
}

} // namespace ImageFile
