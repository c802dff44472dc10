#ifndef COPIEDSHAPES_H
#define COPIEDSHAPES_H

#include <QByteArray>

// The process-wide copy buffer of fixtures, shared by all windows: one FIXT section of the
// project-file format, empty at start. The application object may install its own buffer in
// its place; until then the editor keeps one itself.
QByteArray &copiedShapes();
void setCopiedShapesBuffer(QByteArray *buffer);

#endif
