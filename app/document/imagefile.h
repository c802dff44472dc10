#ifndef IMAGEFILE_H
#define IMAGEFILE_H

#include <QImage>
#include <QSize>
#include <QString>

// Reads sprite images from disk. Only regular files are opened: the image reader waits forever on
// a named pipe or a device, so anything that is not a regular file counts as missing.
namespace ImageFile {

// A null image when the file cannot be read; the reason, for the user, goes to reason.
QImage read(const QString &path, QString *reason = nullptr);
// The pixel size from the file's header, without decoding it; an invalid size when read would
// give a null image for the same reason.
QSize readSize(const QString &path, QString *reason = nullptr);

} // namespace ImageFile

#endif
