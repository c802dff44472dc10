#ifndef BUILTINFORMATS_H
#define BUILTINFORMATS_H

#include "publishedtext.h"

#include <QByteArrayView>
#include <QString>

#include <initializer_list>

// The built-in exporters' formats as tables: what each shipped template renders, step by step,
// section by section, with the keys it reaches, their order and their escaping. One walk of the
// document (BuiltInWriter) follows the table of the exporter's kind; the same table tells which
// values must be plain for the walk to stand in for the engine. The literal texts are the
// shipped templates as the engine renders them with smart trim: a line that holds only tags is
// left out, line break and all.
namespace BuiltInFormats {

enum class Kind { None = 0, Box2d = 1, Chipmunk = 2, GenericJson = 4, GenericXml = 8 };

enum class Op : quint8 {
    Text,         // the literal text
    Global,       // a value of the root map ({{ global.key }})
    BitNames,     // the bit names of a root value, each in quotes and through escapejs
    Body,         // a value of the body's map
    BodyTruth,    // true or false, as {% if body.key %} judges it
    Fixture,      // a value of the fixture's map
    FixtureTruth, // true or false, as {% if fixture.key %} judges it
    Name,         // the body's name
    Width,
    Height,
    AnchorAbsX,
    AnchorAbsY,
    AnchorRelX,
    AnchorRelY,
    Type,         // the fixture's type in lower case ("circle", "polygon")
    CenterX,
    CenterY,
    Radius,
    Hull,         // the outline's points
    Pieces,       // the convex pieces, one after the other
    Index,        // the index of the bodies' files (a multi-file format's first file)
};

struct Step
{
    Op op;
    const char *text = ""; // Text: the literal; a value: its key
    PublishedText::Escape escape = PublishedText::Escape::None;
};
using Steps = std::initializer_list<Step>;

// How a list of points and a list of pieces are written.
struct PointStyle
{
    const char *beforeX;
    const char *beforeY;
    const char *after;
    const char *between;
};
struct PieceStyle
{
    const char *before;
    const char *after;
    const char *afterLast;
};

struct Format
{
    Kind kind;
    // The files of the format, each begun by its name: the index, then one file per body (named
    // "bodies/<number>-<slug of the name>.json"). Single-file formats have none.
    const char *indexFile;
    Steps head;
    const char *bodySeparator;
    Steps body;
    Steps fixture;
    Steps circle;
    Steps polygon;
    const char *fixtureEnd;
    const char *lastFixtureEnd;
    Steps bodyEnd;
    const char *afterLastBody; // once, when there was a body
    Steps tail;
    PointStyle point;
    PieceStyle piece;

    bool multiFile() const { return indexFile != nullptr; }
};

const Format &formatOf(Kind kind);
constexpr Kind kinds[] = {Kind::Box2d, Kind::Chipmunk, Kind::GenericJson, Kind::GenericXml};

// The template of each kind as it ships.
QByteArrayView shippedTemplate(Kind kind);
// The kind whose shipped template is exactly these bytes, or None.
Kind kindOf(QByteArrayView templateBytes);

} // namespace BuiltInFormats

#endif
