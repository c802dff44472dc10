#ifndef GDOCUMENTTYPEREGISTRY_H
#define GDOCUMENTTYPEREGISTRY_H

#include "gfiledialog.h"

#include <QList>
#include <QMetaObject>
#include <QString>

#include <functional>

class GMainWindow;
class QWidget;

// One kind of document the application opens and saves, with the document-window class that
// opens it. Created and owned by GDocumentTypeRegistry; never freed.
class GDocumentType
{
public:
    QString typeId;
    QString description;
    QString extension;
    QString iconFile;
    bool openable = false;
    bool saveable = false;
    QMetaObject windowMetaObject;

    QString windowClassName() const;

    // A new parentless, hidden window from the class's invokable constructor; null when the class
    // offers none callable without arguments or is no GMainWindow.
    GMainWindow *createWindow() const;
};

// The process-wide list of document types, in registration order; the first is the default.
// Filled during start-up, before the first window exists; GUI thread only.
class GDocumentTypeRegistry
{
public:
    // Hands a type to the desktop's file association.
    using DesktopRegistration = std::function<void(const GDocumentType &)>;

    // Tests make registries of their own; the application uses the process-wide one.
    GDocumentTypeRegistry() = default;
    ~GDocumentTypeRegistry();
    GDocumentTypeRegistry(const GDocumentTypeRegistry &) = delete;
    GDocumentTypeRegistry &operator=(const GDocumentTypeRegistry &) = delete;

    static GDocumentTypeRegistry *instance();

    void registerType(const QString &typeId, const QString &description, const QString &extension,
                      const QString &iconFile, bool openable, bool registerWithDesktop,
                      bool saveable, const QMetaObject &windowMetaObject);

    GFileTypeList openFilters() const;
    // The saveable types whose window class is the window's most derived class.
    GFileTypeList saveFiltersFor(const QWidget *window) const;

    // The first type whose extension ends the name, ignoring case; null when none does.
    const GDocumentType *typeForFile(const QString &fileName) const;
    const GDocumentType *defaultType() const;
    QList<const GDocumentType *> types() const;

    // Who answers registerWithDesktop: the application's file-association handler.
    void setDesktopRegistration(const DesktopRegistration &registration);

private:
    QList<GDocumentType *> m_types;
    DesktopRegistration m_desktopRegistration;
};

#endif
