#ifndef BUILTINWRITER_H
#define BUILTINWRITER_H

#include "builtinformats.h"
#include "publishedtext.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <functional>
#include <vector>

struct BodySnapshot;
struct ExporterParameter;
struct PublishSnapshot;

// Writes what the shipped template of a built-in exporter renders, byte for byte, in one walk of
// what a publish took of the document: bodies, fixtures, circles and polygons, each printed as
// its format's table says (BuiltInFormats), without building the template data. It stands in for
// the engine only where the result cannot differ: the exporter's template is the shipped text
// (ExporterTemplateFile::builtInKind) and every value the table reaches is plain (isPlain). The
// engine rendering the shipped templates is its reference. Made by the publish that writes with
// it, used by one thread.
class BuiltInWriter
{
public:
    using Kind = BuiltInFormats::Kind;

    // Where the bytes go: in pieces of at most pieceSize, in order; for a multi-file format each
    // file begins with beginFile, its name relative to the output folder.
    struct Output
    {
        qsizetype pieceSize = 0;
        PublishedText::PieceOutput::Deliver deliver;
        std::function<void(const QString &name)> beginFile;
    };

    // The document must have an exporter and outlive the writer.
    BuiltInWriter(Kind kind, const PublishSnapshot &document);
    ~BuiltInWriter();

    // Whether every value the format reaches is one whose printing, escaping and truth the
    // writer knows; anything else is the engine's to render.
    bool isPlain() const;

    // Writes the whole output, once. Throws what building the template data throws, at the same
    // value (Error, TracerError); false when stop was set first. bodyWritten hears of each body;
    // warnings receives those about fixtures whose pieces leave parts of their outline out.
    bool write(const Output &output, const std::atomic<bool> *stop = nullptr,
               const std::function<void(int written)> &bodyWritten = {}, QStringList *warnings = nullptr);

private:
    struct Parameters;
    struct Resolved;
    using Section = std::vector<Resolved>;
    struct Walk;

    Section resolve(BuiltInFormats::Steps steps) const;
    bool isPlain(const Section &section, const QVariantHash &values) const;

    Kind m_kind;
    const BuiltInFormats::Format &m_format;
    const PublishSnapshot &m_document;
    std::unique_ptr<Parameters> m_globals;
    std::unique_ptr<Parameters> m_bodyParameters;
    std::unique_ptr<Parameters> m_fixtureParameters;
    Section m_head;
    Section m_body;
    Section m_fixture;
    Section m_circle;
    Section m_polygon;
    Section m_bodyEnd;
    Section m_tail;
};

#endif
