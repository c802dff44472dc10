/*
 * Reads an exporter's definition, the exporter.xml in its folder, into an Exporter and answers
 * lookups of parameter defaults from it. load() passes one DomReader through a series of read
 * steps; the reader has a current element, so a step that enters one has to leave it again before
 * the next step reads. A later step may refine what an earlier one set, as the polygon orientation
 * does with the choice made for the physics engine. A value outside the supported ones throws
 * Error, which ends the load and frees the half-filled exporter.
 */
#include "exporter.h"

#include "domreader.h"
#include "error.h"
#include "exporterparameter.h"
#include "filetools.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace {

// Turns the complaint of unreadableExporterFileText() into an exception. A path that does not
// exist passes here, since that function has no complaint about it.
void refuseIrregularFile(const QString &path)
{
    const QString text = unreadableExporterFileText(path);
    if (!text.isEmpty())
        throw Error(text);
}

// The first parameter of that name wins. An unknown name gives an invalid QVariant, which the
// caller cannot tell from a parameter whose default is itself invalid.
QVariant parameterDefault(const QList<ExporterParameter *> &parameters, const QString &name)
{
    for (const ExporterParameter *parameter : parameters) {
        if (parameter->name == name)
            return parameter->defaultValue;
    }
    return QVariant();
}

// An invalid variant counts as 0. The number passes through single precision, so 0.5 stays exact
// while 0.1 becomes 0.10000000149011612.
double plainNumber(const QVariant &number)
{
    return number.isValid() ? double(number.toFloat()) : 0.0;
}

// Writes the fewest digits that still read back as the same double: 0.5 gives "0.5", not a padded
// or rounded form.
QString shortest(double number)
{
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

} // namespace

Exporter::Exporter() = default;

// The three lists own their parameters: readParameterGroup() releases each one from its unique_ptr
// into a list. This also cleans up after a load that throws halfway.
Exporter::~Exporter()
{
    qDeleteAll(m_globalParameters);
    qDeleteAll(m_bodyParameters);
    qDeleteAll(m_fixtureParameters);
}

// The dot is added here, so the extension in the definition is written without one: "plist" gives
// ".plist".
QString Exporter::fileSuffix() const
{
    return QLatin1Char('.') + m_fileExtension;
}

// Body parameters come first, then the fixture list, which holds the collision parameters too;
// global ones are left out. Only the type "bitfield" counts, so an int parameter with its
// isBitfield flag set is not in the result. The pointers stay owned by the exporter.
QList<ExporterParameter *> Exporter::bitfieldParameters() const
{
    QList<ExporterParameter *> result;
    for (const auto &list : {m_bodyParameters, m_fixtureParameters}) {
        for (ExporterParameter *parameter : list) {
            if (parameter->type == QLatin1String("bitfield"))
                result.append(parameter);
        }
    }
    return result;
}

// ElementListModel::defaultValue() answers from here for the document's global values.
QVariant Exporter::globalParameterDefault(const QString &name) const
{
    return parameterDefault(m_globalParameters, name);
}

QVariant Exporter::bodyParameterDefault(const QString &name) const
{
    return parameterDefault(m_bodyParameters, name);
}

// Collision parameters are found here as well, because they share the fixture list. If a fixture
// and a collision parameter have the same name, the fixture one is found, as it was appended
// first.
QVariant Exporter::fixtureParameterDefault(const QString &name) const
{
    return parameterDefault(m_fixtureParameters, name);
}

QString Exporter::summary() const
{
    const QString direction = m_yAxisDirection != 0 ? QStringLiteral("down") : QStringLiteral("up");
    const QString origin = m_originType == 0
        ? QStringLiteral("Anchor")
        : QStringLiteral("(%1,%2)").arg(shortest(m_originRel.x()), shortest(m_originRel.y()));
    // arg() fills the lowest-numbered markers first, so starting at %2 is fine: direction goes to
    // %2 and origin to %3. A y axis pointing down with a fixed origin at 0.5, 1 gives "yaxis: down
    // origin: (0.5,1)".
    return QStringLiteral("yaxis: %2 origin: %3").arg(direction, origin);
}

// Returns a complete exporter or throws; the unique_ptr frees it, along with the parameters read
// so far, when a step fails.
std::unique_ptr<Exporter> Exporter::load(const QString &folder)
{
    auto exporter = std::make_unique<Exporter>();
    exporter->m_folder = folder;
    exporter->m_definitionPath = folder + QStringLiteral("/exporter.xml");

    // Has to come before the DomReader is given the path, so that something like a folder of that
    // name is refused with its reason instead of being read as XML.
    refuseIrregularFile(exporter->m_definitionPath);
    DomReader reader(exporter->m_definitionPath, QStringLiteral("exporter"));
    // The order decides which complaint an author sees first.
    // The template is read by the publish, which refuses it there when it is no regular file.
    readNames(*exporter, reader);
    readYAxisDirection(*exporter, reader);
    readAnchorPoint(*exporter, reader);
    readOrigin(*exporter, reader);
    readPhysicsEngine(*exporter, reader);
    readParameterGroups(*exporter, reader);
    // Must follow readPhysicsEngine(), which would otherwise overwrite an orientation given in the
    // definition.
    readPolygonOrientation(*exporter, reader);
    exporter->m_supportsCircles = reader.readBool(QStringLiteral("supportsCircles"), true);
    return exporter;
}

void Exporter::readNames(Exporter &exporter, DomReader &reader)
{
    exporter.m_name = reader.readString(QStringLiteral("name"));
    // split() keeps empty parts and does not trim: "a, b" gives "a" and " b", and an empty text
    // gives a list with one empty entry.
    exporter.m_aliases = reader.readString(QStringLiteral("aliases")).split(QLatin1Char(','));
    exporter.m_displayName = reader.readString(QStringLiteral("displayName"));
    exporter.m_description = reader.readString(QStringLiteral("description"));
    exporter.m_version = reader.readString(QStringLiteral("version"));
    exporter.m_templateName = reader.readString(QStringLiteral("template"));
    exporter.m_fileExtension = reader.readString(QStringLiteral("fileExtension"));
    exporter.m_multiFileMode = reader.readBool(QStringLiteral("multiFileMode"), false);
}

// Stores 1 for down and 0 for up, the coding summary() relies on. Case does not matter, but an
// empty direction is refused like any other unknown word.
void Exporter::readYAxisDirection(Exporter &exporter, DomReader &reader)
{
    const QString direction = reader.readString(QStringLiteral("yAxisDirection")).toLower();
    if (direction == QLatin1String("down"))
        exporter.m_yAxisDirection = 1;
    else if (direction == QLatin1String("up"))
        exporter.m_yAxisDirection = 0;
    else
        throw Error(QStringLiteral("yAxisDirection: %1. Supported directions are: up, down. EngineFile: %2")
                        .arg(direction, exporter.m_definitionPath));
}

void Exporter::readAnchorPoint(Exporter &exporter, DomReader &reader)
{
    // relX and relY are also the names used under origin; entering the element decides which pair
    // is read.
    reader.enter(QStringLiteral("anchorPoint"));
    exporter.m_anchorPointEnabled = reader.readBool(QStringLiteral("enabled"), true);
    exporter.m_anchorPointRel = QPointF(plainNumber(reader.readFloat(QStringLiteral("relX"))),
                                        plainNumber(reader.readFloat(QStringLiteral("relY"))));
    reader.leave();
}

// Type 0 places the origin at the anchor point, type 1 at a fixed relative position. The position
// is read for both types, though summary() shows it only for the fixed one.
void Exporter::readOrigin(Exporter &exporter, DomReader &reader)
{
    reader.enter(QStringLiteral("origin"));
    const QString type = reader.readString(QStringLiteral("type")).toLower();
    if (type == QLatin1String("anchorpoint"))
        exporter.m_originType = 0;
    else if (type == QLatin1String("fixed"))
        exporter.m_originType = 1;
    else
        throw Error(QStringLiteral("origin: %1. Supported origin types are: anchorpoint, fixed. EngineFile: %2")
                        .arg(type, exporter.m_definitionPath));
    exporter.m_originRel = QPointF(plainNumber(reader.readFloat(QStringLiteral("relX"))),
                                   plainNumber(reader.readFloat(QStringLiteral("relY"))));
    reader.leave();
}

// Besides the engine, this picks the orientation that holds when the definition names none: 2
// (ccw) for box2d, 1 (cw) for chipmunk. The generic engine leaves the member at its initial value.
void Exporter::readPhysicsEngine(Exporter &exporter, DomReader &reader)
{
    exporter.m_physicsEngineName = reader.readString(QStringLiteral("physicsEngine")).toLower();
    if (exporter.m_physicsEngineName == QLatin1String("generic")) {
        exporter.m_physicsEngine = 0;
    } else if (exporter.m_physicsEngineName == QLatin1String("box2d")) {
        exporter.m_physicsEngine = 1;
        exporter.m_polygonOrientation = 2;
    } else if (exporter.m_physicsEngineName == QLatin1String("chipmunk")) {
        exporter.m_physicsEngine = 2;
        exporter.m_polygonOrientation = 1;
    } else {
        throw Error(QStringLiteral("Phsics engine not supported: %1. Supported engines are: box2d, "
                                   "chipmunk, generic. EngineFile: %2")
                        .arg(exporter.m_physicsEngineName, exporter.m_definitionPath));
    }
}

void Exporter::readParameterGroups(Exporter &exporter, DomReader &reader)
{
    readParameterGroup(exporter, reader, QStringLiteral("global"), exporter.m_globalParameters);
    readParameterGroup(exporter, reader, QStringLiteral("body"), exporter.m_bodyParameters);
    readParameterGroup(exporter, reader, QStringLiteral("fixture"), exporter.m_fixtureParameters);
    // Collision parameters are appended to the fixture list, so they follow the fixture ones and
    // are looked up and freed with them.
    readParameterGroup(exporter, reader, QStringLiteral("collision"), exporter.m_fixtureParameters);
}

void Exporter::readParameterGroup(Exporter &exporter, DomReader &reader, const QString &tag,
                                  QList<ExporterParameter *> &target)
{
    reader.enter(tag);
    const QString parameterTag = QStringLiteral("parameter");
    // The loop steps through the DOM siblings itself, so it does not depend on where the reader
    // stands; readParameter() enters and leaves each element on its own. Document order is kept in
    // the list.
    for (QDomElement element = reader.firstChild(parameterTag); !element.isNull();
         element = element.nextSiblingElement(parameterTag))
        target.append(readParameter(exporter, reader, element).release());
    reader.leave();
}

// The type decides which further tags are read and how the values are stored. On an unknown type
// the reader is left inside the element, which does no harm because the exception ends the whole
// load.
std::unique_ptr<ExporterParameter> Exporter::readParameter(Exporter &exporter, DomReader &reader,
                                                           const QDomElement &element)
{
    auto parameter = std::make_unique<ExporterParameter>();
    reader.enterElement(element);
    parameter->name = reader.readString(QStringLiteral("name"));
    parameter->displayName = reader.readString(QStringLiteral("displayName"));
    parameter->description = reader.readString(QStringLiteral("description"));
    parameter->shortDescription = reader.readString(QStringLiteral("shortDescription"));
    parameter->type = reader.readString(QStringLiteral("type"));

    const QString min = QStringLiteral("min");
    const QString max = QStringLiteral("max");
    const QString def = QStringLiteral("default");
    const QString bitfield = QStringLiteral("bitfield");
    const QString &type = parameter->type;

    if (type == QLatin1String("float")) {
        // readFloat() already returns a QVariant, stored as it is, so an invalid result stays
        // invalid here. The integer branches wrap plain numbers, so their variants are valid in
        // any case.
        parameter->minValue = reader.readFloat(min);
        parameter->maxValue = reader.readFloat(max);
        parameter->defaultValue = reader.readFloat(def);
    } else if (type == QLatin1String("bool")) {
        parameter->defaultValue = QVariant(reader.readBool(def, false));
    } else if (type == QLatin1String("int")) {
        parameter->minValue = QVariant(reader.readInt(min));
        parameter->maxValue = QVariant(reader.readInt(max));
        parameter->defaultValue = QVariant(reader.readInt(def));
        parameter->isBitfield = reader.readBool(bitfield, false);
    } else if (type == QLatin1String("uint")) {
        parameter->minValue = QVariant(reader.readUInt(min));
        parameter->maxValue = QVariant(reader.readUInt(max));
        parameter->defaultValue = QVariant(reader.readUInt(def));
        parameter->isBitfield = reader.readBool(bitfield, false);
    } else if (type == QLatin1String("uint16")) {
        // Widened to int, which holds the whole range of 0 to 65535, so the variants carry an
        // ordinary int.
        parameter->minValue = QVariant(int(reader.readUInt16(min)));
        parameter->maxValue = QVariant(int(reader.readUInt16(max)));
        parameter->defaultValue = QVariant(int(reader.readUInt16(def)));
        parameter->isBitfield = reader.readBool(bitfield, false);
    } else if (type == QLatin1String("bitfield")) {
        // Only the size is read for this type; min, max and default tags are ignored.
        parameter->bitfieldSize = reader.readInt(QStringLiteral("size"));
        parameter->isBitfield = true;
    } else if (type == QLatin1String("string")) {
        parameter->defaultValue = QVariant(reader.readString(def));
    } else if (type == QLatin1String("enum")) {
        reader.enter(QStringLiteral("values"));
        const QString valueTag = QStringLiteral("value");
        QDomElement value = reader.firstChild(valueTag);
        while (!value.isNull()) {
            reader.enterElement(value);
            const QString name = reader.readString(QStringLiteral("name"));
            QString text = reader.readString(QStringLiteral("displayName"));
            // A value without a display name shows its name: name "static" alone is stored as the
            // pair ("static", "static"). A value without a name is dropped, even if it has a
            // display name.
            if (text.isEmpty())
                text = name;
            if (!name.isEmpty())
                parameter->enumValues.append(qMakePair(name, text));
            // The next sibling is asked for while the current value is still entered; after
            // leave() the reader would stand on the enclosing element instead.
            value = reader.nextSibling(valueTag);
            reader.leave();
        }
        // Back to the parameter element, where the default is read; it is not checked against the
        // listed values.
        reader.leave();
        parameter->defaultValue = QVariant(reader.readString(def));
    } else {
        throw Error(QStringLiteral("ExporterLoader %1: Unsupported custom value type %2 for %3")
                        .arg(exporter.m_displayName, type, parameter->name));
    }

    reader.leave();
    return parameter;
}

void Exporter::readPolygonOrientation(Exporter &exporter, DomReader &reader)
{
    const QString orientation = reader.readString(QStringLiteral("polygonOrientation")).toLower();
    // Without an orientation of its own the definition keeps the engine's. A box2d exporter starts
    // with 2 and ends with 1 if "cw" is given here.
    if (orientation.isEmpty())
        return;
    if (orientation == QLatin1String("cw"))
        exporter.m_polygonOrientation = 1;
    else if (orientation == QLatin1String("ccw"))
        exporter.m_polygonOrientation = 2;
    else
        throw Error(QStringLiteral("polygonOrientation: %1. Supported directions are: cw, ccw. EngineFile: %2")
                        .arg(orientation, exporter.m_definitionPath));
}

// An empty result means there is no complaint: the path is a regular file or does not exist. A
// link to a missing target counts as not existing.
QString unreadableExporterFileText(const QString &path)
{
    QString reason;
    if (QFileInfo::exists(path) && !FileTools::isRegularFile(path, &reason))
        return QStringLiteral("Can't read %1: %2").arg(path, reason);
    return QString();
}
