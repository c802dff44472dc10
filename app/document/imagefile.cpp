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

namespace {

// Whether path names a regular file; otherwise the reason goes to reason.
bool checkFile(const QString &path, QString *reason)
{
    const QFileInfo info(path);
    QString text;
    if (path.isEmpty() || !info.exists())
        text = ImageFileTexts::tr("the file does not exist");
    else if (!info.isFile())
        text = ImageFileTexts::tr("it is not a regular file");
    if (reason)
        *reason = text;
    return text.isEmpty();
}

QString unreadable(const QImageReader &reader)
{
    return ImageFileTexts::tr("it is not a readable image (%1)").arg(reader.errorString());
}

} // namespace

QImage read(const QString &path, QString *reason)
{
    if (!checkFile(path, reason))
        return QImage();
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull() && reason)
        *reason = unreadable(reader);
    return image;
}

QSize readSize(const QString &path, QString *reason)
{
    if (!checkFile(path, reason))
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
