#pragma once

#include <qpa/qplatformtheme.h>

// Platform theme that stands in for the installed one while a widget-based file dialog runs,
// drawing file icons from standard pixmaps instead of asking the shell. Lives on the caller's
// stack for exactly one dialog call and puts the earlier theme back when destroyed.
class ProxyTheme : public QPlatformTheme
{
public:
    explicit ProxyTheme(QPlatformTheme **home);
    ~ProxyTheme() override;

    bool usePlatformNativeDialog(DialogType type) const override;
    QPlatformDialogHelper *createPlatformDialogHelper(DialogType type) const override;
    QVariant themeHint(ThemeHint hint) const override;
    QPixmap standardPixmap(StandardPixmap sp, const QSizeF &size) const override;
    QIcon fileIcon(const QFileInfo &info, QPlatformTheme::IconOptions options = {}) const override;

private:
    QPlatformTheme *m_previous;
    QPlatformTheme **m_home;
};
