#ifndef GFILEASSOCIATIONHANDLERLINUX_H
#define GFILEASSOCIATIONHANDLERLINUX_H

#include "gfileassociationhandler.h"

#include <QMap>
#include <QObject>
#include <QStringList>

#include <memory>

class GOpenRequestServer;

// The file association of a Linux desktop: registers each document type with the desktop below
// the user's XDG data folder, and holds the single-instance server that takes a second start's
// open requests. Owned by the application add-ons.
class GFileAssociationHandlerLinux : public QObject, public GFileAssociationHandler
{
    Q_OBJECT

public:
    explicit GFileAssociationHandlerLinux(const QString &applicationName, QObject *parent = nullptr);
    ~GFileAssociationHandlerLinux() override;

    void registerDocumentType(const QString &typeId, const QString &description, const QString &extension,
                              const QString &iconFile, int iconIndex, bool ddeEnabled, int verbs) override;
    void registerCommand(const QString &verb, const QString &typeId, const QString &arguments,
                         const QString &ddeCommand) override;

    // Where a type's files go on the desktop: "application/x-" and the type id in lower case with
    // everything but letters and digits turned into "-" ("application/x-ostrel-spritesheet").
    static QString mimeTypeName(const QString &typeId);

    GOpenRequestServer *requestServer() const { return m_requestServer.get(); }
    void stopServing() override;
    void setRequestGate(const std::function<bool()> &opensNow) override;
    void setRequestReceiver(const std::function<void(const QString &path)> &open,
                            const std::function<void()> &held) override;
    void takeWaitingRequests() override;

protected:
    // Seams for tests: the MIME database is rebuilt by the desktop's tool, the current owner of an
    // extension comes from the MIME database, and failures are shown in a warning box.
    virtual void refreshMimeDatabase();
    virtual QString extensionOwner(const QString &extension) const;
    virtual void showWarning(const QString &text);

private:
    struct TypeEntry
    {
        QString mimeType;
        QMap<QString, QString> commands; // verb key -> Exec line
    };

    void writeMimeInfoCache();
    void claimDefaultApplication(const QString &mimeType);
    bool writeIfChanged(const QString &path, const QByteArray &content, bool *changed);
    QByteArray desktopEntry() const;

    QString m_applicationName;
    std::unique_ptr<GOpenRequestServer> m_requestServer;
    QStringList m_typeOrder;
    QMap<QString, TypeEntry> m_types;
};

#endif
