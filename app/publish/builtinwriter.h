#ifndef BUILTINWRITER_H
#define BUILTINWRITER_H

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class ElementListModel;

// Writes what the shipped templates of the four built-in exporters render, byte for byte, straight
// from the template data, without the template engine. It stands in for the engine only where
// the result cannot differ: the exporter's template is the shipped text (kindOf), and every value
// the template reaches is one whose printing, escaping and truth the writer knows (plan,
// plainGlobals); anything else is the engine's to render. The engine rendering the shipped
// templates is its reference. Made by the publish that writes with it, used by one thread.
class BuiltInWriter
{
public:
    enum class Kind { None = 0, Box2d = 1, Chipmunk = 2, GenericJson = 4, GenericXml = 8 };

    // The document's side of one publish, read on the thread that owns the document.
    struct Plan
    {
        // The kinds whose body and fixture values are all plain, as flags of Kind.
        int kinds = 0;
        // The bodies' names in row order, which the multi-file index lists before any body.
        QStringList names;
    };

    // The template of each kind as it ships.
    static QByteArrayView shippedTemplate(Kind kind);
    // The kind whose shipped template is exactly these bytes, or None.
    static Kind kindOf(QByteArrayView templateBytes);
    // The kind of the exporter's folder: its template is a regular file holding a shipped text,
    // and the folder holds nothing the engine would read besides it (no tag libraries). One
    // lookup and one read of at most a shipped template's size, without blocking on a pipe.
    static Kind kindOfFolder(const QString &folder, const QString &templateName);
    static Plan plan(const ElementListModel &document);
    // Whether the root map's values that a kind's template reaches are plain.
    static bool plainGlobals(Kind kind, const QVariantMap &globals);

    BuiltInWriter(Kind kind, const QStringList &names);

    // Each appends the published bytes to out. False for a value the writer cannot print, which
    // plan and plainGlobals rule out.
    bool begin(const QVariantMap &globals, QByteArray &out);
    bool body(const QVariantMap &body, QByteArray &out);
    bool end(QByteArray &out);

    // The template engine's filters, for the texts the templates pass through them.
    static QString escapeJs(const QString &text);
    static QString escapeHtml(const QString &text);
    static QString slugify(const QString &text);

private:
    bool box2dBody(const QVariantMap &body, QByteArray &out);
    bool chipmunkBody(const QVariantMap &body, QByteArray &out);
    bool genericJsonBody(const QVariantMap &body, QByteArray &out);
    bool genericXmlBody(const QVariantMap &body, QByteArray &out);

    Kind m_kind;
    QStringList m_names;
    int m_bodies = 0; // written so far
};

#endif
