#include "remotetextdocument.h"

#include <QDesktopServices>
#include <QImage>
#include <QTextBrowser>
#include <QUrl>

RemoteTextDocument::RemoteTextDocument(QObject *parent) : QTextDocument(parent)
{
}

void RemoteTextDocument::install(QTextBrowser *browser)
{
    auto *document = new RemoteTextDocument(browser);
    document->setDefaultFont(browser->font());
    browser->setDocument(document);
    // Following a link inside the browser would load its target as a resource of the browser.
    browser->setOpenLinks(false);
    QObject::connect(browser, &QTextBrowser::anchorClicked, browser, [browser](const QUrl &link) {
        if (link.scheme().isEmpty() && link.path().isEmpty() && link.hasFragment())
            browser->scrollToAnchor(link.fragment());
        else if (opensExternally(link))
            QDesktopServices::openUrl(link);
    });
}

bool RemoteTextDocument::opensExternally(const QUrl &link)
{
    const QString scheme = link.scheme().toLower();
    return link.isValid() && !link.host().isEmpty()
            && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

QVariant RemoteTextDocument::loadResource(int type, const QUrl &)
{
    // An image without data is read from its name by the text layout itself, so every image
    // gets this one.
    if (type == QTextDocument::ImageResource) {
        static const QImage placeholder = [] {
            QImage image(1, 1, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            return image;
        }();
        return placeholder;
    }
    return QVariant();
}
