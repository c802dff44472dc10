/*
 * Puts itself into the caller's theme pointer for its lifetime: the constructor saves the old
 * pointer before overwriting the slot, and the destructor writes it back. Queries go to the saved
 * theme, or to the QPlatformTheme defaults if that was null, while fileIcon() builds its answer on
 * standardPixmap(). The slot and the saved theme must outlive the object, and nested instances
 * must end in reverse order.
 */
#include "proxytheme.h"

#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QVariant>

ProxyTheme::ProxyTheme(QPlatformTheme **home)
    : m_previous(*home)
    , m_home(home)
{
    *m_home = this;
}

ProxyTheme::~ProxyTheme()
{
    *m_home = m_previous;
}

bool ProxyTheme::usePlatformNativeDialog(DialogType type) const
{
    return m_previous ? m_previous->usePlatformNativeDialog(type)
                      : QPlatformTheme::usePlatformNativeDialog(type);
}

QPlatformDialogHelper *ProxyTheme::createPlatformDialogHelper(DialogType type) const
{
    return m_previous ? m_previous->createPlatformDialogHelper(type)
                      : QPlatformTheme::createPlatformDialogHelper(type);
}

QVariant ProxyTheme::themeHint(ThemeHint hint) const
{
    return m_previous ? m_previous->themeHint(hint) : QPlatformTheme::themeHint(hint);
}

QPixmap ProxyTheme::standardPixmap(StandardPixmap sp, const QSizeF &size) const
{
    return m_previous ? m_previous->standardPixmap(sp, size)
                      : QPlatformTheme::standardPixmap(sp, size);
}

QIcon ProxyTheme::fileIcon(const QFileInfo &info, QPlatformTheme::IconOptions) const
{
    const QSizeF size(40, 40);
    StandardPixmap kind = FileIcon;
    // The root comes first because it is also a directory. QFileInfo follows links in isFile() and
    // isDir(), so a link to a file gets the file icon, and the link icon is left for links whose
    // target is neither, such as a broken one.
    if (info.isRoot())
        kind = DriveHDIcon;
    else if (info.isFile())
        kind = FileIcon;
    else if (info.isDir())
        kind = DirIcon;
    else if (info.isSymLink())
        kind = FileLinkIcon;
    return QIcon(standardPixmap(kind, size));
}
