/*
 * Gives the file-association interface do-nothing defaults, so callers can register types and set
 * callbacks without asking whether the desktop supports them, and a subclass overrides just what
 * it offers.
 */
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

// The gate is dropped, not stored, so it is never asked.
void GFileAssociationHandler::setRequestGate(const std::function<bool()> &)
{
}

void GFileAssociationHandler::setRequestReceiver(const std::function<void(const QString &)> &,
                                                 const std::function<void()> &)
{
}

void GFileAssociationHandler::takeWaitingRequests()
{
}

void GFileAssociationHandler::stopServing()
{
}
