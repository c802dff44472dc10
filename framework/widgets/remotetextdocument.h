#ifndef REMOTETEXTDOCUMENT_H
#define REMOTETEXTDOCUMENT_H

#include <QTextDocument>

#include <functional>

class QFont;
class QTextBrowser;

// A text document for markup that came from a server. It loads no resource at all: no image,
// style sheet or background the markup names makes the program open a file or a connection,
// and an image shows as an empty placeholder. Owned by the widget that shows it.
class RemoteTextDocument : public QTextDocument
{
    Q_OBJECT

public:
    explicit RemoteTextDocument(QObject *parent = nullptr);

    // Whether a link of server text may go to the desktop's browser; the owner, who knows where
    // the text came from, decides.
    using LinkGate = std::function<bool(const QUrl &link)>;

    // Gives the browser a RemoteTextDocument of its own and keeps its links from opening
    // anything inside it: a link to an anchor of the text scrolls there, a link the gate allows
    // goes to the desktop's browser, any other link does nothing.
    static void install(QTextBrowser *browser, const LinkGate &mayOpen);
    // The markup as HTML that names no resource, for widgets that lay out rich text in a
    // document of their own (a label, a tool tip), which would read every file it names: images
    // are left out, background images and linked style sheets dropped; text, links and colours
    // stay. The font is the one of the widget that shows it.
    static QString withoutResources(const QString &markup, const QFont &font);

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};

#endif
