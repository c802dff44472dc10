#ifndef GFILEASSOCIATIONHANDLER_H
#define GFILEASSOCIATIONHANDLER_H

#include <QByteArray>
#include <QString>

// The framework's neutral file-association handler: registers nothing and handles no message.
// The application add-ons own one (GFileAssociationHandlerLinux in the graphical mode).
class GFileAssociationHandler
{
public:
    // The verbs a document type can offer on the desktop.
    enum Verb { Open = 1, New = 2, Print = 4 };

    virtual ~GFileAssociationHandler();

    // The extension comes with its dot; a relative icon file lives in the resources' "icons" folder.
    virtual void registerDocumentType(const QString &typeId, const QString &description,
                                      const QString &extension, const QString &iconFile,
                                      int iconIndex, bool ddeEnabled, int verbs);
    virtual void registerCommand(const QString &verb, const QString &typeId,
                                 const QString &arguments, const QString &ddeCommand);
    virtual bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result);
};

#endif
