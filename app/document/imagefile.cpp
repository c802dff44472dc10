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

bool isRegularFile(const QString &path)
{
    return FileTools::isRegularFile(path);
}

QImage read(const QString &path, QString *reason)
{
    const auto fail = [reason](const QString &text) {
        if (reason)
            *reason = text;
        return QImage();
    };
    QString why;
    if (!FileTools::isRegularFile(path, &why))
        return fail(why);
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull())
        return fail(ImageFileTexts::tr("it is not a readable image (%1)").arg(reader.errorString()));
    if (reason)
        reason->clear();
    return image;
}

} // namespace ImageFile
