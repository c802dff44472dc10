#ifndef GFILEASSOCIATIONHANDLER_H
#define GFILEASSOCIATIONHANDLER_H

#include <QByteArray>
#include <QString>

#include <functional>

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

    // Where the desktop hands a second start's files to the running program, these decide what
    // becomes of them. The gate says whether a request is opened now; while it is closed the
    // request is held, and the held callback lets the program show the user why nothing opens.
    virtual void setRequestGate(const std::function<bool()> &opensNow);
    virtual void setRequestReceiver(const std::function<void(const QString &path)> &open,
                                    const std::function<void()> &held);
    // Opens the held requests the gate lets through; the program calls it once it can open files.
    virtual void takeWaitingRequests();
    // From now on a second start starts as a program of its own.
    virtual void stopServing();
};

#endif
