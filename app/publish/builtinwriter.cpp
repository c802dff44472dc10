/*
 * Renders a publish snapshot by walking tables of steps, one table for each part of the output,
 * instead of building template data for the engine. The constructor binds the steps to exporter
 * parameters by index, so the walk looks up no parameter by its key again. isPlain then judges the
 * values those steps reach; write does not ask it, so the caller has to do so first. write goes
 * through head, bodies with their fixtures, and tail, setting the current body, frame, fixture and
 * pieces in a Walk before it runs the section that prints them. Values are checked as the walk
 * reaches them, so an error can come after earlier bodies were delivered.
 */
#include "builtinwriter.h"

#include "error.h"
#include "exporter.h"
#include "exporterparameter.h"
#include "publishedpieces.h"
#include "publishsnapshot.h"
#include "templatedata.h"

#include <cstring>

using BuiltInFormats::Op;
using PublishedText::Escape;
using PublishedText::PieceOutput;

// The values one level of the template data holds (the root, a body, a fixture): the exporter's
// parameters in their order, each with its default as it is published.
struct BuiltInWriter::Parameters
{
    struct Entry
    {
        // Borrowed from the exporter, which has to outlive the writer.
        const ExporterParameter *parameter;
        QVariant publishedDefault;
    };
    std::vector<Entry> entries;

    // Defaults are converted once here, since they are the same for every body and fixture; values
    // set in the document are converted when they are read.
    explicit Parameters(const QList<ExporterParameter *> &parameters)
    {
        entries.reserve(size_t(parameters.size()));
        for (const ExporterParameter *parameter : parameters)
            entries.push_back({parameter, publishedValue(parameter->defaultValue)});
    }

    // The parameter whose value a map gets under key: the last of that name, as later entries
    // replace earlier ones; -1 where none gives it, and the map has no such entry.
    int lastNamed(const QString &key) const
    {
        // Searched from the end so that the last duplicate wins: with parameters named a, b, a,
        // the key a gives 2. This matters where the map holds no value, as the duplicates may have
        // different defaults.
        for (int i = int(entries.size()) - 1; i >= 0; --i) {
            if (entries[size_t(i)].parameter->name == key)
                return i;
        }
        return -1;
    }

    // The index must come from lastNamed and not be -1. A value set in the map goes before the
    // default.
    QVariant value(const QVariantHash &values, int index) const
    {
        const Entry &entry = entries[size_t(index)];
        const auto it = values.constFind(entry.parameter->name);
        return it != values.constEnd() ? publishedValue(it.value()) : entry.publishedDefault;
    }

    // As the template data refuses them: the first that is not finite, in the exporter's order.
    void checkFinite(const QVariantHash &values, const NotFiniteMessage &notFinite) const
    {
        // Covers all parameters of the level, also those the format does not print, so an
        // unprinted value that is not finite still fails the publish.
        for (size_t i = 0; i < entries.size(); ++i) {
            if (!isPublishable(value(values, int(i)))) {
                const ExporterParameter &parameter = *entries[i].parameter;
                throw Error(notFinite(parameter.displayName.isEmpty() ? parameter.name : parameter.displayName));
            }
        }
    }
};

// A table step made ready for the walk: its text measured once and its key turned into an index.
// The text stays in the format's table; only the pointer is copied.
struct BuiltInWriter::Resolved
{
    Op op;
    const char *text;
    qsizetype length;
    Escape escape;
    int parameter; // of the step's level; -1 for none
};

namespace {

enum class Use { Print, Truth, List };

// Tells how a step consumes its value, so that isPlain and Walk::value decide by the same rule.
// Steps without a parameter fall under Print too, but both callers leave those out before asking.
Use useOf(Op op)
{
    switch (op) {
    case Op::BitNames:
        return Use::List;
    case Op::BodyTruth:
    case Op::FixtureTruth:
        return Use::Truth;
    default:
        return Use::Print;
    }
}

// Bit names count as global because the constructor appends the bitfield parameters to the global
// ones.
bool reachesGlobal(Op op)
{
    return op == Op::Global || op == Op::BitNames;
}

bool reachesBody(Op op)
{
    return op == Op::Body || op == Op::BodyTruth;
}

bool reachesFixture(Op op)
{
    return op == Op::Fixture || op == Op::FixtureTruth;
}

} // namespace

BuiltInWriter::BuiltInWriter(Kind kind, const PublishSnapshot &document)
    : m_kind(kind)
    , m_format(BuiltInFormats::formatOf(kind))
    , m_document(document)
{
    const Exporter &exporter = *document.exporter;
    // The three levels come before the sections, since resolve looks keys up in them and stores
    // indexes into their entries. Where a bitfield and a global parameter share a name, the
    // bitfield one is found, being later in the list.
    m_globals = std::make_unique<Parameters>(exporter.globalParameters() + exporter.bitfieldParameters());
    m_bodyParameters = std::make_unique<Parameters>(exporter.bodyParameters());
    m_fixtureParameters = std::make_unique<Parameters>(exporter.fixtureParameters());
    m_head = resolve(m_format.head);
    m_body = resolve(m_format.body);
    m_fixture = resolve(m_format.fixture);
    m_circle = resolve(m_format.circle);
    m_polygon = resolve(m_format.polygon);
    m_bodyEnd = resolve(m_format.bodyEnd);
    m_tail = resolve(m_format.tail);
}

BuiltInWriter::~BuiltInWriter() = default;

BuiltInWriter::Section BuiltInWriter::resolve(BuiltInFormats::Steps steps) const
{
    Section section;
    section.reserve(steps.size());
    for (const BuiltInFormats::Step &step : steps) {
        int parameter = -1;
        // For a text step this is the literal and the key goes unused; for a parameter step it is
        // the parameter's name.
        const QString key = QString::fromLatin1(step.text);
        if (reachesGlobal(step.op))
            parameter = m_globals->lastNamed(key);
        else if (reachesBody(step.op))
            parameter = m_bodyParameters->lastNamed(key);
        else if (reachesFixture(step.op))
            parameter = m_fixtureParameters->lastNamed(key);
        section.push_back({step.op, step.text, qsizetype(std::strlen(step.text)), step.escape, parameter});
    }
    return section;
}

// The map must belong to the level the section's parameter steps reach, as it is used for all of
// them. A step with no parameter reads no value and so cannot make the section unfit.
bool BuiltInWriter::isPlain(const Section &section, const QVariantHash &values) const
{
    for (const Resolved &step : section) {
        if (step.parameter < 0)
            continue;
        const Parameters &level = reachesGlobal(step.op) ? *m_globals
                                  : reachesBody(step.op) ? *m_bodyParameters
                                                         : *m_fixtureParameters;
        const QVariant value = level.value(values, step.parameter);
        if (!(useOf(step.op) == Use::List ? PublishedText::isPlainList(value) : PublishedText::isScalar(value)))
            return false;
    }
    return true;
}

bool BuiltInWriter::isPlain() const
{
    if (m_kind == Kind::None || !isPlain(m_head, m_document.globals) || !isPlain(m_tail, m_document.globals))
        return false;
    for (const BodySnapshot &body : m_document.bodies) {
        if (!isPlain(m_body, body.values) || !isPlain(m_bodyEnd, body.values))
            return false;
        for (const FixtureSnapshot &fixture : body.fixtures) {
            // Refused here because the walk knows two shapes only: whatever is not a circle it
            // prints as a polygon.
            if (fixture.shape == FixtureSnapshot::Shape::Other)
                return false;
            if (!isPlain(m_fixture, fixture.values))
                return false;
        }
    }
    return true;
}

// The state of one walk: where it is in the document, and what it has made of the place.
struct BuiltInWriter::Walk
{
    Walk(const BuiltInWriter &writer, const Output &output)
        : writer(writer)
        , out(output.pieceSize, output.deliver)
    {
    }

    const BuiltInWriter &writer;
    PieceOutput out;
    const BodySnapshot *body = nullptr;
    int bodyNumber = 0; // counted from 1
    ExportFrame frame{nullptr, QSize(), QPointF()};
    const FixtureSnapshot *fixture = nullptr;
    QPointF origin;
    QList<QPolygonF> pieces;

    void run(const Section &section)
    {
        for (const Resolved &step : section)
            run(step);
    }

    void value(const Parameters &level, const QVariantHash &values, const Resolved &step)
    {
        if (step.parameter < 0)
            return; // a key no parameter gives: the engine prints nothing
        const QVariant value = level.value(values, step.parameter);
        switch (useOf(step.op)) {
        case Use::Print:
            PublishedText::print(out, value, step.escape);
            return;
        case Use::Truth:
            PublishedText::printTruth(out, value);
            return;
        case Use::List:
            PublishedText::printBitNames(out, value);
            return;
        }
    }

    // A missing parameter prints nothing as a value, but as a truth it still has to print a word.
    void truthOfNothing() { out.text("false"); }

    // Between goes in front of every point but the first: three points have it twice, an empty
    // polygon prints nothing.
    void points(const QPolygonF &polygon)
    {
        const BuiltInFormats::PointStyle &style = writer.m_format.point;
        for (qsizetype i = 0; i < polygon.size(); ++i) {
            if (i > 0)
                out.cstring(style.between);
            out.cstring(style.beforeX);
            out.number(polygon[i].x());
            out.cstring(style.beforeY);
            out.number(polygon[i].y());
            out.cstring(style.after);
        }
    }

    void run(const Resolved &step)
    {
        switch (step.op) {
        case Op::Text:
            out.append(step.text, step.length);
            return;
        case Op::Global:
        case Op::BitNames:
            value(*writer.m_globals, writer.m_document.globals, step);
            return;
        case Op::Body:
            value(*writer.m_bodyParameters, body->values, step);
            return;
        case Op::BodyTruth:
            if (step.parameter < 0)
                truthOfNothing();
            else
                value(*writer.m_bodyParameters, body->values, step);
            return;
        case Op::Fixture:
            value(*writer.m_fixtureParameters, fixture->values, step);
            return;
        case Op::FixtureTruth:
            if (step.parameter < 0)
                truthOfNothing();
            else
                value(*writer.m_fixtureParameters, fixture->values, step);
            return;
        case Op::Name:
            PublishedText::print(out, QVariant(body->name), step.escape);
            return;
        case Op::Width:
            out.integer(body->size.width());
            return;
        case Op::Height:
            out.integer(body->size.height());
            return;
        case Op::AnchorAbsX:
            out.number(frame.anchorPointAbs().x());
            return;
        case Op::AnchorAbsY:
            out.number(frame.anchorPointAbs().y());
            return;
        case Op::AnchorRelX:
            out.number(frame.anchorPointRel().x());
            return;
        case Op::AnchorRelY:
            out.number(frame.anchorPointRel().y());
            return;
        case Op::Type:
            if (fixture->shape == FixtureSnapshot::Shape::Circle)
                out.text("circle");
            else
                out.text("polygon");
            return;
        case Op::CenterX:
            out.number(frame.circleCenter(fixture->circle.center()).x());
            return;
        case Op::CenterY:
            out.number(frame.circleCenter(fixture->circle.center()).y());
            return;
        case Op::Radius:
            out.number(fixture->circle.radius());
            return;
        case Op::Hull:
            points(frame.polygon(fixture->outline, origin));
            return;
        case Op::Pieces: {
            const BuiltInFormats::PieceStyle &style = writer.m_format.piece;
            // With three pieces the endings are after, after, afterLast; with none, not even
            // afterLast is written.
            for (qsizetype i = 0; i < pieces.size(); ++i) {
                out.cstring(style.before);
                points(frame.polygon(pieces.at(i), origin));
                out.cstring(i + 1 < pieces.size() ? style.after : style.afterLast);
            }
            return;
        }
        // Lists all bodies before any is written, so the file names are worked out from the
        // position: the body at i = 1 gets number 2, the number write counts for it. Both go
        // through fileOf and must keep doing so, or the index would name files that do not exist.
        case Op::Index: {
            const std::vector<BodySnapshot> &bodies = writer.m_document.bodies;
            for (size_t i = 0; i < bodies.size(); ++i) {
                out.text("        { \"name\": \"");
                out.utf8(PublishedText::escapeJs(bodies[i].name));
                out.text("\", \"file\": \"");
                out.utf8(fileOf(int(i) + 1, bodies[i].name));
                out.cstring(i + 1 < bodies.size() ? "\" },\n" : "\" }\n");
            }
            return;
        }
        }
    }

    // The number keeps two bodies apart whose names give the same slug.
    static QString fileOf(int number, const QString &name)
    {
        return QStringLiteral("bodies/%1-%2.json").arg(number).arg(PublishedText::slugify(name));
    }
};

bool BuiltInWriter::write(const Output &output, const std::atomic<bool> *stop,
                          const std::function<void(int written)> &bodyWritten, QStringList *warnings)
{
    const Exporter *exporter = m_document.exporter;
    // Checked ahead of the first beginFile, so a bad project value fails before any output.
    m_globals->checkFinite(m_document.globals, &notFiniteProjectValue);
    Walk walk(*this, output);
    const bool multiFile = m_format.multiFile();
    // The flush comes first, so that bytes still buffered go to the file they were written for.
    const auto beginFile = [&](const QString &name) {
        walk.out.flush();
        output.beginFile(name);
    };
    if (multiFile)
        beginFile(QString::fromLatin1(m_format.indexFile));
    walk.run(m_head);
    int number = 0;
    for (const BodySnapshot &body : m_document.bodies) {
        // Looked at only between bodies: a stop set during the last body no longer has an effect,
        // and the write ends with true.
        if (stop && *stop)
            return false;
        ++number;
        // The checks and their order are the template data's, so that a publish fails as the
        // engine's would, with the same text.
        checkPublishable(body);
        m_bodyParameters->checkFinite(body.values, [&body](const QString &parameter) {
            return notFiniteBodyValue(body.name, parameter);
        });
        walk.body = &body;
        walk.bodyNumber = number;
        walk.frame = body.frame(exporter);
        walk.origin = walk.frame.fixtureOrigin();
        // Comes before beginFile, so in a multi-file format a separator goes to the file before
        // this body's.
        if (number > 1)
            walk.out.cstring(m_format.bodySeparator);
        if (multiFile)
            beginFile(Walk::fileOf(number, body.name));
        walk.run(m_body);
        int fixtureNumber = 0;
        for (const FixtureSnapshot &fixture : body.fixtures) {
            ++fixtureNumber;
            walk.fixture = &fixture;
            // Fixtures are checked one by one, after the previous one was written, so the first
            // bad one in document order is the one reported.
            checkPublishable(body, fixture, fixtureNumber);
            m_fixtureParameters->checkFinite(fixture.values, [&body, fixtureNumber](const QString &parameter) {
                return notFiniteFixtureValue(body.name, fixtureNumber, parameter);
            });
            walk.run(m_fixture);
            if (fixture.shape == FixtureSnapshot::Shape::Circle) {
                walk.run(m_circle);
            } else {
                DecompositionCoverage covered;
                // Has to be set before the polygon section runs. The fixture section has run by
                // now, so a step printing pieces there would see those of an earlier polygon.
                walk.pieces = publishedPieces(fixture.outline, m_document.pieceLimits, body.name, fixtureNumber,
                                              warnings ? &covered : nullptr);
                if (warnings) {
                    const QString warning = publishedPiecesWarning(body.name, fixtureNumber, walk.pieces, covered);
                    if (!warning.isEmpty())
                        warnings->append(warning);
                }
                walk.run(m_polygon);
            }
            // With three fixtures, fixtureEnd follows the first two and lastFixtureEnd the third;
            // a body without fixtures gets neither.
            walk.out.cstring(fixtureNumber < int(body.fixtures.size()) ? m_format.fixtureEnd : m_format.lastFixtureEnd);
        }
        walk.fixture = nullptr;
        walk.run(m_bodyEnd);
        // Tells that the body was rendered; its last bytes may still wait in the piece buffer.
        if (bodyWritten)
            bodyWritten(number);
    }
    if (number > 0)
        walk.out.cstring(m_format.afterLastBody);
    walk.run(m_tail);
    // Delivers what has not filled a piece yet; without it the end of the output would be missing.
    walk.out.flush();
    return true;
}
