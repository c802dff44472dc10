/*
 * Shows or rewrites server markup while answering resource requests itself. install() gives a
 * browser a document whose loadResource() hands out a placeholder or nothing, and routes link
 * clicks through the caller's gate. withoutResources() parses markup in a temporary document of
 * the same class, strips backgrounds from frames, table cells, blocks and text, removes images and
 * exports the rest as HTML. Parsing in this class matters, because a plain QTextDocument could
 * load what the markup names before it was stripped.
 */
#include "remotetextdocument.h"

#include <QDesktopServices>
#include <QImage>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

#include <vector>

namespace {

// Whether the format named a background image that is now gone. A loaded background also stays
// in the format as a texture brush.
bool dropBackgroundImage(QTextFormat &format)
{
    // The two properties are tested separately, since either can be present without the other.
    // Only the caller's copy of the format changes, so a true result means it must be written
    // back.
    bool dropped = false;
    if (format.hasProperty(QTextFormat::BackgroundImageUrl)) {
        format.clearProperty(QTextFormat::BackgroundImageUrl);
        dropped = true;
    }
    if (format.hasProperty(QTextFormat::BackgroundBrush) && format.background().style() == Qt::TexturePattern) {
        format.clearBackground();
        dropped = true;
    }
    return dropped;
}

// Recurses through nested frames and, for a table, visits each grid position, because cells keep
// formats of their own. A cell that spans several positions is met again, but by then has nothing
// left to drop.
void dropFrameBackgrounds(QTextFrame *frame)
{
    QTextFrameFormat format = frame->frameFormat();
    if (dropBackgroundImage(format))
        frame->setFrameFormat(format);
    if (auto *table = qobject_cast<QTextTable *>(frame)) {
        for (int row = 0; row < table->rows(); ++row) {
            for (int column = 0; column < table->columns(); ++column) {
                QTextTableCell cell = table->cellAt(row, column);
                QTextCharFormat cellFormat = cell.format();
                if (dropBackgroundImage(cellFormat))
                    cell.setFormat(cellFormat);
            }
        }
    }
    const QList<QTextFrame *> children = frame->childFrames();
    for (QTextFrame *child : children)
        dropFrameBackgrounds(child);
}

} // namespace

RemoteTextDocument::RemoteTextDocument(QObject *parent) : QTextDocument(parent)
{
}

void RemoteTextDocument::install(QTextBrowser *browser, const LinkGate &mayOpen)
{
    auto *document = new RemoteTextDocument(browser);
    document->setDefaultFont(browser->font());
    browser->setDocument(document);
    // Following a link inside the browser would load its target as a resource of the browser.
    browser->setOpenLinks(false);
    // The gate is captured by value because the click comes long after install() has returned;
    // with an empty gate nothing is opened outside. A link #notes has neither scheme nor path and
    // scrolls, while page.html#notes has a path and goes to the gate. Using the browser as context
    // ends the connection with it, so the captured pointer is not used afterwards.
    QObject::connect(browser, &QTextBrowser::anchorClicked, browser, [browser, mayOpen](const QUrl &link) {
        if (link.scheme().isEmpty() && link.path().isEmpty() && link.hasFragment())
            browser->scrollToAnchor(link.fragment());
        else if (mayOpen && mayOpen(link))
            QDesktopServices::openUrl(link);
    });
}

QString RemoteTextDocument::withoutResources(const QString &markup, const QFont &font)
{
    RemoteTextDocument document;
    document.setDefaultFont(font);
    document.setHtml(markup);
    dropFrameBackgrounds(document.rootFrame());

    // Text changes are collected first and applied after the walk, since editing could split or
    // merge the fragments being iterated. Block formats change no text, so the loop writes them at
    // once.
    struct Piece
    {
        int position;
        int length;
        bool image;
        QTextCharFormat format;
    };
    std::vector<Piece> pieces;
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat blockFormat = block.blockFormat();
        QTextCharFormat blockCharFormat = block.charFormat();
        // Both calls are made before the test, as a short-circuiting || would skip the second
        // format whenever the first had an image.
        const bool blockDropped = dropBackgroundImage(blockFormat);
        const bool blockCharDropped = dropBackgroundImage(blockCharFormat);
        if (blockDropped || blockCharDropped) {
            cursor.setPosition(block.position());
            if (blockDropped)
                cursor.setBlockFormat(blockFormat);
            if (blockCharDropped)
                cursor.setBlockCharFormat(blockCharFormat);
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat())
                pieces.push_back({fragment.position(), fragment.length(), true, format});
            else if (dropBackgroundImage(format))
                pieces.push_back({fragment.position(), fragment.length(), false, format});
        }
    }
    // From the end, so that removing an image moves no piece still to come.
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        // With one-character images at 5 and 12, removing the first one first would shift the
        // second to 11. The second call keeps the anchor at the start, which selects exactly this
        // piece.
        cursor.setPosition(it->position);
        cursor.setPosition(it->position + it->length, QTextCursor::KeepAnchor);
        // setCharFormat() replaces the whole format; merging would leave the cleared background
        // properties in place.
        if (it->image)
            cursor.removeSelectedText();
        else
            cursor.setCharFormat(it->format);
    }
    return document.toHtml();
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
    // Other requests, such as linked style sheets, get an invalid value. The base class is not
    // called, as it could pass the request on to the owning editor.
    return QVariant();
}
