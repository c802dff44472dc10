#include "gfileassociationhandler.h"

GFileAssociationHandler::~GFileAssociationHandler() = default;

void GFileAssociationHandler::registerDocumentType(const QString &, const QString &, const QString &,
                                                   const QString &, int, bool, int)
{
}

void GFileAssociationHandler::registerCommand(const QString &, const QString &, const QString &,
                                              const QString &)
{
}

bool GFileAssociationHandler::nativeEventFilter(const QByteArray &, void *, qintptr *)
{
    return false;
}
