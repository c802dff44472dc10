/*
 * Holds the four built-in export formats as constant tables and tells which of them a template
 * belongs to. Each table is split into sections, and each section is a run of steps built by the
 * three small helpers below: fixed text, a value looked up by key, or a value the step's kind
 * alone identifies. Nothing here writes output; a walk of the document follows the table it gets
 * from formatOf. The tables and the shipped templates describe the same output twice, so a change
 * to one needs the same change in the other, down to spaces and line breaks.
 */
#include "builtinformats.h"

#include "shippedtemplates.h"

namespace BuiltInFormats {

namespace {

using PublishedText::Escape;

// The step keeps the pointer and copies nothing, so the text must live as long as the table;
// string literals do.
constexpr Step text(const char *literal)
{
    // Fixed text is already in its final form. Escaping it would also change the quotes and angle
    // brackets that make up the format itself.
    return {Op::Text, literal, Escape::None};
}

// The key is the name looked up in the project's map, which may differ from the name printed:
// bodyType comes out as "type". Leaving out the escape suits numbers and truth values, which stand
// bare; free text inside quotes needs Escape::Js or Escape::Html.
constexpr Step value(Op op, const char *key, Escape escape = Escape::None)
{
    return {op, key, escape};
}

// For steps whose op says everything, such as Width or CenterX, so the key stays empty.
constexpr Step field(Op op, Escape escape = Escape::None)
{
    return {op, "", escape};
}

// The parts go before x, before y, after the point, and between two points. The points (1, 2) and
// (3, 4) give { "x": 1, "y": 2 }, { "x": 3, "y": 4 }, with no comma after the last. Both styles
// are defined ahead of the tables because each table copies one while it is initialized.
const PointStyle jsonPoint{"{ \"x\": ", ", \"y\": ", " }", ", "};
// Elements need no separator, so the text between points is empty and they follow one another
// directly.
const PointStyle xmlPoint{"<point x=\"", "\" y=\"", "\"/>", ""};

// The entries follow the order of Format's members, and several are plain strings next to each
// other, so a swapped pair would still compile. A body's end carries no line break: between two
// bodies the separator adds a comma and a break, and after the last one afterLastBody adds just
// the break. With no bodies the head's open bracket meets the tail's closing one, which leaves an
// empty array. The fixture section ends in a comma because the circle or polygon section continues
// the same object.
const Format box2d{
    Kind::Box2d,
    nullptr,
    {text("\n{\n    \"format\": \"ostrel-box2d\",\n    \"version\": 1,\n    \"ptmRatio\": "),
     value(Op::Global, "ptmRatio"),
     text(",\n    \"collisionBits\": ["),
     value(Op::BitNames, "filterBits"),
     text("],\n    \"bodies\": [\n")},
    ",\n",
    {text("        {\n            \"name\": \""),
     field(Op::Name, Escape::Js),
     text("\",\n            \"type\": \""),
     value(Op::Body, "bodyType", Escape::Js),
     text("\",\n            \"fixedRotation\": "),
     value(Op::BodyTruth, "fixedRotation"),
     text(",\n            \"bullet\": "),
     value(Op::BodyTruth, "bullet"),
     text(",\n            \"allowSleep\": "),
     value(Op::BodyTruth, "allowSleep"),
     text(",\n            \"linearDamping\": "),
     value(Op::Body, "linearDamping"),
     text(",\n            \"angularDamping\": "),
     value(Op::Body, "angularDamping"),
     text(",\n            \"gravityScale\": "),
     value(Op::Body, "gravityScale"),
     text(",\n            \"size\": { \"width\": "),
     field(Op::Width),
     text(", \"height\": "),
     field(Op::Height),
     text(" },\n            \"anchorPoint\": { \"x\": "),
     field(Op::AnchorAbsX),
     text(", \"y\": "),
     field(Op::AnchorAbsY),
     text(" },\n            \"anchorPointRel\": { \"x\": "),
     field(Op::AnchorRelX),
     text(", \"y\": "),
     field(Op::AnchorRelY),
     text(" },\n            \"fixtures\": [\n")},
    {text("                {\n                    \"density\": "),
     value(Op::Fixture, "density"),
     text(",\n                    \"friction\": "),
     value(Op::Fixture, "friction"),
     text(",\n                    \"restitution\": "),
     value(Op::Fixture, "restitution"),
     text(",\n                    \"isSensor\": "),
     value(Op::FixtureTruth, "isSensor"),
     text(",\n                    \"userData\": \""),
     value(Op::Fixture, "userData", Escape::Js),
     text("\",\n                    \"filter\": { \"categoryBits\": "),
     value(Op::Fixture, "categoryBits"),
     text(", \"maskBits\": "),
     value(Op::Fixture, "maskBits"),
     text(", \"groupIndex\": "),
     value(Op::Fixture, "groupIndex"),
     text(" },\n")},
    {text("                    \"shape\": \"circle\",\n                    \"center\": { \"x\": "),
     field(Op::CenterX),
     text(", \"y\": "),
     field(Op::CenterY),
     text(" },\n                    \"radius\": "),
     field(Op::Radius),
     text("\n")},
    {text("                    \"shape\": \"polygon\",\n                    \"polygons\": [\n"),
     field(Op::Pieces),
     text("                    ]\n")},
    "                },\n",
    "                }\n",
    {text("            ]\n        }")},
    "\n",
    {text("    ]\n}\n")},
    jsonPoint,
    {"                        [", "],\n", "]\n"},
};

// Naming an index file is what makes this format multi-file. The head is then the whole index and
// each body is a complete JSON document of its own, so the separator, the text after the last body
// and the tail are all empty. The index lists the bodies' files ahead of the bodies, so their
// names have to be known before the first body is written.
const Format chipmunk{
    Kind::Chipmunk,
    "index.json",
    {text("{\n    \"format\": \"ostrel-chipmunk\",\n    \"version\": 1,\n    \"layers\": ["),
     value(Op::BitNames, "layerBits"),
     text("],\n    \"bodies\": [\n"),
     field(Op::Index),
     text("    ]\n}")},
    "",
    {text("{\n    \"format\": \"ostrel-chipmunk-body\",\n    \"version\": 1,\n    \"name\": \""),
     field(Op::Name, Escape::Js),
     text("\",\n    \"type\": \""),
     value(Op::Body, "bodyType", Escape::Js),
     text("\",\n    \"mass\": "),
     value(Op::Body, "mass"),
     text(",\n    \"fixedRotation\": "),
     value(Op::BodyTruth, "fixedRotation"),
     text(",\n    \"size\": { \"width\": "),
     field(Op::Width),
     text(", \"height\": "),
     field(Op::Height),
     text(" },\n    \"anchorPoint\": { \"x\": "),
     field(Op::AnchorAbsX),
     text(", \"y\": "),
     field(Op::AnchorAbsY),
     text(" },\n    \"anchorPointRel\": { \"x\": "),
     field(Op::AnchorRelX),
     text(", \"y\": "),
     field(Op::AnchorRelY),
     text(" },\n    \"shapes\": [\n")},
    {text("        {\n            \"elasticity\": "),
     value(Op::Fixture, "elasticity"),
     text(",\n            \"friction\": "),
     value(Op::Fixture, "friction"),
     text(",\n            \"sensor\": "),
     value(Op::FixtureTruth, "isSensor"),
     text(",\n            \"collisionType\": "),
     value(Op::Fixture, "collisionType"),
     text(",\n            \"filter\": { \"group\": "),
     value(Op::Fixture, "group"),
     text(", \"categories\": "),
     value(Op::Fixture, "categories"),
     text(", \"mask\": "),
     value(Op::Fixture, "mask"),
     text(" },\n")},
    {text("            \"kind\": \"circle\",\n            \"offset\": { \"x\": "),
     field(Op::CenterX),
     text(", \"y\": "),
     field(Op::CenterY),
     text(" },\n            \"radius\": "),
     field(Op::Radius),
     text("\n")},
    {text("            \"kind\": \"polygons\",\n            \"polygons\": [\n"),
     field(Op::Pieces),
     text("            ]\n")},
    "        },\n",
    "        }\n",
    {text("    ]\n}")},
    "",
    {},
    jsonPoint,
    {"                [", "],\n", "]\n"},
};

// The fixture's type is printed once in the shared section, where the Box2D table has a fixed
// "shape" text in each of its circle and polygon sections. A polygon gives its outline on one line
// and then its convex pieces; a piece ends in a comma except the last, so three pieces carry two
// commas.
const Format genericJson{
    Kind::GenericJson,
    nullptr,
    {text("\n{\n    \"format\": \"ostrel-generic\",\n    \"version\": 1,\n    \"scale\": "),
     value(Op::Global, "scale"),
     text(",\n    \"bodies\": [\n")},
    ",\n",
    {text("        {\n            \"name\": \""),
     field(Op::Name, Escape::Js),
     text("\",\n            \"tag\": \""),
     value(Op::Body, "tag", Escape::Js),
     text("\",\n            \"size\": { \"width\": "),
     field(Op::Width),
     text(", \"height\": "),
     field(Op::Height),
     text(" },\n            \"anchorPoint\": { \"x\": "),
     field(Op::AnchorAbsX),
     text(", \"y\": "),
     field(Op::AnchorAbsY),
     text(" },\n            \"anchorPointRel\": { \"x\": "),
     field(Op::AnchorRelX),
     text(", \"y\": "),
     field(Op::AnchorRelY),
     text(" },\n            \"fixtures\": [\n")},
    {text("                {\n                    \"type\": \""),
     field(Op::Type),
     text("\",\n                    \"density\": "),
     value(Op::Fixture, "density"),
     text(",\n                    \"friction\": "),
     value(Op::Fixture, "friction"),
     text(",\n                    \"restitution\": "),
     value(Op::Fixture, "restitution"),
     text(",\n                    \"isSensor\": "),
     value(Op::FixtureTruth, "isSensor"),
     text(",\n                    \"layer\": "),
     value(Op::Fixture, "layer"),
     text(",\n")},
    {text("                    \"center\": { \"x\": "),
     field(Op::CenterX),
     text(", \"y\": "),
     field(Op::CenterY),
     text(" },\n                    \"radius\": "),
     field(Op::Radius),
     text("\n")},
    {text("                    \"hull\": ["),
     field(Op::Hull),
     text("],\n                    \"polygons\": [\n"),
     field(Op::Pieces),
     text("                    ]\n")},
    "                },\n",
    "                }\n",
    {text("            ]\n        }")},
    "\n",
    {text("    ]\n}\n")},
    jsonPoint,
    {"                        [", "],\n", "]\n"},
};

// Every printed value goes through the engine's autoescape here; numbers come out unchanged.
const Format genericXml{
    Kind::GenericXml,
    nullptr,
    {text("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<bodies format=\"ostrel-generic\" version=\"1\" scale=\""),
     value(Op::Global, "scale", Escape::Html),
     text("\">\n")},
    "",
    {text("    <body name=\""),
     field(Op::Name, Escape::Html),
     text("\" tag=\""),
     value(Op::Body, "tag", Escape::Html),
     text("\" dynamic=\""),
     value(Op::BodyTruth, "dynamic"),
     text("\" width=\""),
     field(Op::Width),
     text("\" height=\""),
     field(Op::Height),
     text("\">\n        <anchorPoint x=\""),
     field(Op::AnchorAbsX),
     text("\" y=\""),
     field(Op::AnchorAbsY),
     text("\" relX=\""),
     field(Op::AnchorRelX),
     text("\" relY=\""),
     field(Op::AnchorRelY),
     text("\"/>\n")},
    {text("        <fixture type=\""),
     field(Op::Type),
     text("\" density=\""),
     value(Op::Fixture, "density", Escape::Html),
     text("\" friction=\""),
     value(Op::Fixture, "friction", Escape::Html),
     text("\" restitution=\""),
     value(Op::Fixture, "restitution", Escape::Html),
     text("\" isSensor=\""),
     value(Op::FixtureTruth, "isSensor"),
     text("\" material=\""),
     value(Op::Fixture, "material", Escape::Html),
     text("\">\n")},
    {text("            <circle x=\""),
     field(Op::CenterX),
     text("\" y=\""),
     field(Op::CenterY),
     text("\" radius=\""),
     field(Op::Radius),
     text("\"/>\n")},
    {text("            <hull>"), field(Op::Hull), text("</hull>\n"), field(Op::Pieces)},
    "        </fixture>\n",
    "        </fixture>\n",
    {text("    </body>\n")},
    "",
    {text("</bodies>\n")},
    xmlPoint,
    {"            <polygon>", "</polygon>\n", "</polygon>\n"},
};

} // namespace

// Returns a reference to a table that lives as long as the program. A copied Format would still
// point at the original's steps, since an initializer_list does not own its elements.
const Format &formatOf(Kind kind)
{
    switch (kind) {
    case Kind::Box2d:
        return box2d;
    case Kind::Chipmunk:
        return chipmunk;
    case Kind::GenericJson:
        return genericJson;
    // Takes Kind::None as well as GenericXml, so a caller has to settle beforehand that there is a
    // built-in kind.
    default:
        return genericXml;
    }
}

// The view points into the shipped template's own bytes and copies nothing.
QByteArrayView shippedTemplate(Kind kind)
{
    switch (kind) {
    case Kind::Box2d:
        return ShippedTemplates::box2d;
    case Kind::Chipmunk:
        return ShippedTemplates::chipmunk;
    case Kind::GenericJson:
        return ShippedTemplates::genericJson;
    case Kind::GenericXml:
        return ShippedTemplates::genericXml;
    // Listed by name rather than under a default, so that a compiler that warns about unhandled
    // enumerators can point out a new kind that has no template here.
    case Kind::None:
        break;
    }
    // Kind::None has no template and gives an empty view.
    return {};
}

// Compares whole contents, not names or versions: a template that differs by a single space or
// line ending is no longer a built-in one, because its table might not describe what it renders.
Kind kindOf(QByteArrayView templateBytes)
{
    // The list leaves out Kind::None, so its empty view is never compared with the template.
    for (Kind kind : kinds) {
        if (templateBytes == shippedTemplate(kind))
            return kind;
    }
    return Kind::None;
}

} // namespace BuiltInFormats
