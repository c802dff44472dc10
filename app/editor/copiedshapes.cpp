/*
 * Hands out the installed buffer or, while that is null, a function-local static; switching copies
 * no contents.
 */
#include "copiedshapes.h"

namespace {
QByteArray *installedBuffer = nullptr;
} // namespace

QByteArray &copiedShapes()
{
    static QByteArray ownBuffer;
    return installedBuffer ? *installedBuffer : ownBuffer;
}

void setCopiedShapesBuffer(QByteArray *buffer)
{
    installedBuffer = buffer;
}
