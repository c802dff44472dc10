/*
 * Keeps the list that links file extensions to the window classes that show them. Registration
 * appends to one list, and the dialog filters, the lookup by file name and the default type are
 * all read from it in that order. A type carries a copy of its window class's meta object, which
 * serves both to create a window and to recognise one by class name.
 */
#include "gdocumenttyperegistry.h"

#include "gmainwindow.h"

QString GDocumentType::windowClassName() const
{
    return QString::fromLatin1(windowMetaObject.className());
}

GMainWindow *GDocumentType::createWindow() const
{
    QObject *object = windowMetaObject.newInstance();
    if (!object)
        return nullptr;
    // Any other kind of object is deleted below, since nothing else holds it.
    auto *window = qobject_cast<GMainWindow *>(object);
    if (!window)
        delete object;
    return window;
}

GDocumentTypeRegistry::~GDocumentTypeRegistry()
{
    qDeleteAll(m_types);
}

GDocumentTypeRegistry *GDocumentTypeRegistry::instance()
{
    // Never deleted, so its types stay valid even while static objects are destroyed at exit.
    static GDocumentTypeRegistry *registry = new GDocumentTypeRegistry();
    return registry;
}

void GDocumentTypeRegistry::registerType(const QString &typeId, const QString &description,
                                         const QString &extension, const QString &iconFile,
                                         bool openable, bool registerWithDesktop, bool saveable,
                                         const QMetaObject &windowMetaObject)
{
    auto *type = new GDocumentType;
    type->typeId = typeId;
    type->description = description;
    type->extension = extension;
    type->iconFile = iconFile;
    type->openable = openable;
    type->saveable = saveable;
    type->windowMetaObject = windowMetaObject;
    // Duplicates are not rejected: for two types with the same extension, typeForFile returns the
    // earlier.
    m_types.append(type);
    // A type registered before setDesktopRegistration is not handed over later.
    if (registerWithDesktop && m_desktopRegistration)
        m_desktopRegistration(*type);
}

GFileTypeList GDocumentTypeRegistry::openFilters() const
{
    GFileTypeList list;
    for (const GDocumentType *type : m_types) {
        if (type->openable)
            list.addType(type->extension, type->description);
    }
    return list;
}

GFileTypeList GDocumentTypeRegistry::saveFiltersFor(const QWidget *window) const
{
    GFileTypeList list;
    if (!window)
        return list;
    const QString className = QString::fromLatin1(window->metaObject()->className());
    for (const GDocumentType *type : m_types) {
        if (type->saveable && type->windowClassName() == className)
            list.addType(type->extension, type->description);
    }
    return list;
}

const GDocumentType *GDocumentTypeRegistry::typeForFile(const QString &fileName) const
{
    const QString name = fileName.toUpper();
    for (const GDocumentType *type : m_types) {
        // Compared as a plain suffix: "plan.Abc" becomes "PLAN.ABC" and matches ".abc".
        if (name.endsWith(type->extension.toUpper()))
            return type;
    }
    return nullptr;
}

const GDocumentType *GDocumentTypeRegistry::defaultType() const
{
    return m_types.isEmpty() ? nullptr : m_types.first();
}

QList<const GDocumentType *> GDocumentTypeRegistry::types() const
{
    QList<const GDocumentType *> types;
    for (const GDocumentType *type : m_types)
        types.append(type);
    return types;
}

void GDocumentTypeRegistry::setDesktopRegistration(const DesktopRegistration &registration)
{
    m_desktopRegistration = registration;
}
