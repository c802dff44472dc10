#include "builtinwriter.h"

#include "element.h"
#include "elementlistmodel.h"
#include "exporter.h"
#include "exporterparameter.h"
#include "fixture.h"
#include "pointmaptable.h"
#include "publishednumber.h"
#include "shippedtemplates.h"

#include <QFile>
#include <QHash>
#include <QStringEncoder>

#include <charconv>
#include <initializer_list>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Kind = BuiltInWriter::Kind;

constexpr Kind kinds[] = {Kind::Box2d, Kind::Chipmunk, Kind::GenericJson, Kind::GenericXml};

// How a template reaches a value: prints it (through the kind's escaping), tests its truth with
// {% if %}, or walks it with {% for %} and prints each item.
enum class Use { Print, Truth, List };

struct Reached
{
    const char *key;
    Use use;
};

// The parameter values each shipped template reaches; the fixed keys of the template data
// (name, size, points, type, ...) are plain by construction.
struct Reach
{
    std::initializer_list<Reached> global;
    std::initializer_list<Reached> body;
    std::initializer_list<Reached> fixture;
};

const Reach &reachOf(Kind kind)
{
    static const Reach box2d{{{"ptmRatio", Use::Print}, {"filterBits", Use::List}},
                             {{"bodyType", Use::Print},
                              {"fixedRotation", Use::Truth},
                              {"bullet", Use::Truth},
                              {"allowSleep", Use::Truth},
                              {"linearDamping", Use::Print},
                              {"angularDamping", Use::Print},
                              {"gravityScale", Use::Print}},
                             {{"density", Use::Print},
                              {"friction", Use::Print},
                              {"restitution", Use::Print},
                              {"isSensor", Use::Truth},
                              {"userData", Use::Print},
                              {"categoryBits", Use::Print},
                              {"maskBits", Use::Print},
                              {"groupIndex", Use::Print}}};
    static const Reach chipmunk{{{"layerBits", Use::List}},
                                {{"bodyType", Use::Print}, {"mass", Use::Print}, {"fixedRotation", Use::Truth}},
                                {{"elasticity", Use::Print},
                                 {"friction", Use::Print},
                                 {"isSensor", Use::Truth},
                                 {"collisionType", Use::Print},
                                 {"group", Use::Print},
                                 {"categories", Use::Print},
                                 {"mask", Use::Print}}};
    static const Reach genericJson{{{"scale", Use::Print}},
                                   {{"tag", Use::Print}},
                                   {{"density", Use::Print},
                                    {"friction", Use::Print},
                                    {"restitution", Use::Print},
                                    {"isSensor", Use::Truth},
                                    {"layer", Use::Print}}};
    static const Reach genericXml{{{"scale", Use::Print}},
                                  {{"tag", Use::Print}, {"dynamic", Use::Truth}},
                                  {{"density", Use::Print},
                                   {"friction", Use::Print},
                                   {"restitution", Use::Print},
                                   {"isSensor", Use::Truth},
                                   {"material", Use::Print}}};
    switch (kind) {
    case Kind::Box2d:
        return box2d;
    case Kind::Chipmunk:
        return chipmunk;
    case Kind::GenericJson:
        return genericJson;
    default:
        return genericXml;
    }
}

// The scalar types whose text and truth the writer gives as the engine does: the engine prints a
// number or a truth value as QVariant's text does, and judges numbers true above 0 only.
bool isScalar(int type)
{
    switch (type) {
    case QMetaType::UnknownType:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: // the template data holds it as the double of its shortest digits
    case QMetaType::QString:
        return true;
    default:
        return false;
    }
}

bool isPlain(const QVariant &value, Use use)
{
    if (use != Use::List)
        return isScalar(value.typeId());
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::QStringList:
        return true;
    case QMetaType::QVariantList: {
        const auto &items = *static_cast<const QVariantList *>(value.constData());
        for (const QVariant &item : items) {
            if (!isScalar(item.typeId()) || item.typeId() == QMetaType::Float)
                return false;
        }
        return true;
    }
    default:
        return false;
    }
}

// The parameter whose value a map gets under name: the last of that name, as later entries
// replace earlier ones.
const ExporterParameter *parameterNamed(const QList<ExporterParameter *> &parameters, const QString &name)
{
    const ExporterParameter *found = nullptr;
    for (const ExporterParameter *parameter : parameters) {
        if (parameter->name == name)
            found = parameter;
    }
    return found;
}

struct Check
{
    int kind;
    const ExporterParameter *parameter;
    QString name;
    Use use;
};

std::vector<Check> checksOf(const QList<ExporterParameter *> &parameters, bool body)
{
    std::vector<Check> checks;
    for (Kind kind : kinds) {
        const Reach &reach = reachOf(kind);
        for (const Reached &reached : body ? reach.body : reach.fixture) {
            const QString name = QString::fromLatin1(reached.key);
            // A key no parameter gives is missing from the map: the engine prints nothing for it.
            if (const ExporterParameter *parameter = parameterNamed(parameters, name))
                checks.push_back({int(kind), parameter, name, reached.use});
        }
    }
    return checks;
}

// Clears the kinds of the checks whose value in the store, or its default, is not plain.
void checkStore(const std::vector<Check> &checks, const QVariantHash &values, int &plainKinds)
{
    for (const Check &check : checks) {
        if (!(plainKinds & check.kind))
            continue;
        const auto it = values.constFind(check.name);
        if (!isPlain(it != values.constEnd() ? it.value() : check.parameter->defaultValue, check.use))
            plainKinds &= ~check.kind;
    }
}

// Appends without the checks of each small QByteArray append.
class Out
{
public:
    explicit Out(QByteArray &bytes) : m_bytes(bytes) {}
    template<qsizetype N>
    void text(const char (&literal)[N])
    {
        m_bytes.append(literal, N - 1);
    }
    // escapeMinus: as escapejs writes the number's text.
    void number(double value, bool escapeMinus = false)
    {
        char buffer[PublishedNumber::maxLength];
        numberText(buffer, PublishedNumber::format(value, buffer), escapeMinus);
    }
    template<typename Integer>
    void integer(Integer value, bool escapeMinus = false)
    {
        char buffer[24];
        numberText(buffer, int(std::to_chars(buffer, buffer + sizeof(buffer), value).ptr - buffer), escapeMinus);
    }
    void utf8(const QString &text)
    {
        // Most names and values are ASCII: taken as they are, without a converted copy.
        const QChar *data = text.constData();
        const qsizetype size = text.size();
        qsizetype i = 0;
        while (i < size && data[i].unicode() < 0x80)
            ++i;
        if (i == size) {
            const qsizetype at = m_bytes.size();
            m_bytes.resize(at + size);
            char *to = m_bytes.data() + at;
            for (qsizetype j = 0; j < size; ++j)
                to[j] = char(data[j].unicode());
            return;
        }
        // As the engine's text stream encodes: a lone surrogate becomes U+FFFD (toUtf8 would
        // write a question mark).
        QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        m_bytes.append(encoder(text));
    }

private:
    void numberText(const char *text, int length, bool escapeMinus)
    {
        if (!escapeMinus) {
            m_bytes.append(text, length);
            return;
        }
        for (int i = 0; i < length; ++i) {
            if (text[i] == '-')
                m_bytes.append("\\u002D", 6);
            else
                m_bytes.append(text[i]);
        }
    }

    QByteArray &m_bytes;
};

// The text the engine gives a scalar; false for what is no scalar.
bool textOf(const QVariant &value, QString &text)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        text.clear();
        return true;
    case QMetaType::Bool:
        text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        return true;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        text = value.toString();
        return true;
    case QMetaType::Double:
        text = PublishedNumber::text(*static_cast<const double *>(value.constData()));
        return true;
    case QMetaType::QString:
        text = *static_cast<const QString *>(value.constData());
        return true;
    default:
        return false;
    }
}

enum class Escape { None, Js, Html };

bool print(Out &out, const QVariant &value, Escape escape)
{
    // Numbers are digits, a point, a sign and an exponent: escapejs changes only their minus signs.
    switch (value.typeId()) {
    case QMetaType::Double:
        out.number(*static_cast<const double *>(value.constData()), escape == Escape::Js);
        return true;
    case QMetaType::Int:
        out.integer(*static_cast<const int *>(value.constData()), escape == Escape::Js);
        return true;
    case QMetaType::UInt:
        out.integer(*static_cast<const uint *>(value.constData()), false);
        return true;
    case QMetaType::QString: {
        const QString &text = *static_cast<const QString *>(value.constData());
        switch (escape) {
        case Escape::None:
            out.utf8(text);
            return true;
        case Escape::Js:
            out.utf8(BuiltInWriter::escapeJs(text));
            return true;
        case Escape::Html:
            out.utf8(BuiltInWriter::escapeHtml(text));
            return true;
        }
        return true;
    }
    default:
        break;
    }
    QString text;
    if (!textOf(value, text))
        return false;
    out.utf8(escape == Escape::Js ? BuiltInWriter::escapeJs(text)
                                  : escape == Escape::Html ? BuiltInWriter::escapeHtml(text) : text);
    return true;
}

// The engine's truth of a scalar: numbers above 0, texts that are not empty.
bool truth(const QVariant &value, bool &result)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        result = false;
        return true;
    case QMetaType::Bool:
        result = value.toBool();
        return true;
    case QMetaType::Int:
    case QMetaType::LongLong:
        result = value.toLongLong() > 0;
        return true;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        result = value.toULongLong() > 0;
        return true;
    case QMetaType::Double:
        result = value.toDouble() > 0;
        return true;
    case QMetaType::QString:
        result = !static_cast<const QString *>(value.constData())->isEmpty();
        return true;
    default:
        return false;
    }
}

bool printTruth(Out &out, const QVariant &value)
{
    bool result = false;
    if (!truth(value, result))
        return false;
    if (result)
        out.text("true");
    else
        out.text("false");
    return true;
}

const QVariantMap emptyMap;
const QVariantList emptyList;

// What the engine walks: a list, or nothing for a missing value.
bool listOf(const QVariant &value, const QVariantList *&list)
{
    if (value.typeId() == QMetaType::QVariantList) {
        list = static_cast<const QVariantList *>(value.constData());
        return true;
    }
    list = &emptyList;
    return value.typeId() == QMetaType::UnknownType;
}

const QVariantMap &mapOf(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantMap ? *static_cast<const QVariantMap *>(value.constData()) : emptyMap;
}

const QVariant noValue;

// A reference into the map, which the lists and maps reached through it stay valid with.
const QVariant &member(const QVariantMap &map, const char *key)
{
    const auto it = map.constFind(QLatin1String(key));
    return it != map.constEnd() ? it.value() : noValue;
}

bool isKey(const QString &key, const QString &wanted)
{
    return key.constData() == wanted.constData() || key == wanted;
}

// The bit names of a bit field: the texts of "collisionBits" and "layers".
bool bitNames(Out &out, const QVariant &value)
{
    if (value.typeId() == QMetaType::QStringList) {
        const auto &names = *static_cast<const QStringList *>(value.constData());
        for (qsizetype i = 0; i < names.size(); ++i) {
            out.text("\"");
            out.utf8(BuiltInWriter::escapeJs(names.at(i)));
            if (i + 1 < names.size())
                out.text("\", ");
            else
                out.text("\"");
        }
        return true;
    }
    const QVariantList *names = nullptr;
    if (!listOf(value, names))
        return false;
    for (qsizetype i = 0; i < names->size(); ++i) {
        out.text("\"");
        if (!print(out, names->at(i), Escape::Js))
            return false;
        if (i + 1 < names->size())
            out.text("\", ");
        else
            out.text("\"");
    }
    return true;
}

// { "x": X, "y": Y } of a point.
bool jsonPoint(Out &out, const QVariant &point)
{
    const QVariantMap &map = mapOf(point);
    out.text("{ \"x\": ");
    if (map.size() == 2 && isKey(map.firstKey(), PointMapTable::xKey()) && isKey(map.lastKey(), PointMapTable::yKey())) {
        const QVariant &x = map.first();
        const QVariant &y = map.last();
        if (x.typeId() == QMetaType::Double && y.typeId() == QMetaType::Double) {
            out.number(*static_cast<const double *>(x.constData()));
            out.text(", \"y\": ");
            out.number(*static_cast<const double *>(y.constData()));
            out.text(" }");
            return true;
        }
    }
    if (!print(out, member(map, "x"), Escape::None))
        return false;
    out.text(", \"y\": ");
    if (!print(out, member(map, "y"), Escape::None))
        return false;
    out.text(" }");
    return true;
}

// [{ "x": .., "y": .. }, ...] without the brackets.
bool jsonPoints(Out &out, const QVariant &points)
{
    const QVariantList *list = nullptr;
    if (!listOf(points, list))
        return false;
    for (qsizetype i = 0; i < list->size(); ++i) {
        if (!jsonPoint(out, list->at(i)))
            return false;
        if (i + 1 < list->size())
            out.text(", ");
    }
    return true;
}

// <point x=".." y=".."/> of a point, autoescaped.
bool xmlPoint(Out &out, const QVariant &point)
{
    const QVariantMap &map = mapOf(point);
    out.text("<point x=\"");
    if (!print(out, member(map, "x"), Escape::Html))
        return false;
    out.text("\" y=\"");
    if (!print(out, member(map, "y"), Escape::Html))
        return false;
    out.text("\"/>");
    return true;
}

bool xmlPoints(Out &out, const QVariant &points)
{
    const QVariantList *list = nullptr;
    if (!listOf(points, list))
        return false;
    for (const QVariant &point : *list) {
        if (!xmlPoint(out, point))
            return false;
    }
    return true;
}

bool printMember(Out &out, const QVariantMap &map, const char *key, Escape escape = Escape::None)
{
    return print(out, member(map, key), escape);
}

bool truthOf(const QVariantMap &map, const char *key, bool &result)
{
    return truth(member(map, key), result);
}

// "{{ size.width }}" and its height, "{{ point.x }}" and its y: members of members.
bool printPath(Out &out, const QVariantMap &map, const char *key, const char *inner, Escape escape = Escape::None)
{
    return print(out, member(mapOf(member(map, key)), inner), escape);
}

// The loop over polygons that three templates share: one line per piece, indented.
template<qsizetype N>
bool jsonPieces(Out &out, const QVariant &polygons, const char (&indent)[N])
{
    const QVariantList *pieces = nullptr;
    if (!listOf(polygons, pieces))
        return false;
    for (qsizetype i = 0; i < pieces->size(); ++i) {
        out.text(indent);
        out.text("[");
        if (!jsonPoints(out, pieces->at(i)))
            return false;
        if (i + 1 < pieces->size())
            out.text("],\n");
        else
            out.text("]\n");
    }
    return true;
}

} // namespace

QByteArrayView BuiltInWriter::shippedTemplate(Kind kind)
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
    case Kind::None:
        break;
    }
    return {};
}

BuiltInWriter::Kind BuiltInWriter::kindOf(QByteArrayView templateBytes)
{
    for (Kind kind : kinds) {
        if (templateBytes == shippedTemplate(kind))
            return kind;
    }
    return Kind::None;
}

BuiltInWriter::Kind BuiltInWriter::kindOfFolder(const QString &folder, const QString &templateName)
{
    // The engine looks for tag libraries in the folder's "grantlee" and reads them whether or not
    // a template loads one; a folder that has one, or that cannot tell, is the engine's.
    struct stat status = {};
    const QByteArray libraries = QFile::encodeName(folder + QStringLiteral("/grantlee"));
    if (::lstat(libraries.constData(), &status) == 0 || errno != ENOENT)
        return Kind::None;
    // Without blocking on a pipe put in the template's place: only a regular file is read.
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + templateName);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return Kind::None;
    Kind found = Kind::None;
    qsizetype longest = 0;
    for (Kind kind : kinds)
        longest = std::max(longest, shippedTemplate(kind).size());
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= longest) {
        QByteArray bytes(longest + 1, Qt::Uninitialized);
        qsizetype have = 0;
        for (;;) {
            const ssize_t got = ::read(fd, bytes.data() + have, size_t(bytes.size() - have));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            have += got;
            if (have == bytes.size())
                break;
        }
        found = kindOf(QByteArrayView(bytes.constData(), have));
    }
    ::close(fd);
    return found;
}

BuiltInWriter::Plan BuiltInWriter::plan(const ElementListModel &document)
{
    Plan plan;
    const Exporter *exporter = document.exporter();
    if (!exporter)
        return plan;
    plan.kinds = int(Kind::Box2d) | int(Kind::Chipmunk) | int(Kind::GenericJson) | int(Kind::GenericXml);
    const std::vector<Check> bodyChecks = checksOf(exporter->bodyParameters(), true);
    const std::vector<Check> fixtureChecks = checksOf(exporter->fixtureParameters(), false);
    const int rows = document.rowCount();
    plan.names.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        const Element *body = document.elementAt(row);
        if (!body)
            continue;
        plan.names.append(body->name());
        if (plan.kinds == 0)
            continue;
        checkStore(bodyChecks, body->values(), plan.kinds);
        for (const Fixture *fixture : body->fixtures())
            checkStore(fixtureChecks, fixture->values(), plan.kinds);
    }
    return plan;
}

bool BuiltInWriter::plainGlobals(Kind kind, const QVariantMap &globals)
{
    if (kind == Kind::None)
        return false;
    for (const Reached &reached : reachOf(kind).global) {
        if (!isPlain(globals.value(QLatin1String(reached.key)), reached.use))
            return false;
    }
    return true;
}

BuiltInWriter::BuiltInWriter(Kind kind, const QStringList &names)
    : m_kind(kind)
    , m_names(names)
{
}

// The literal texts below are the shipped templates as the engine renders them with smart trim:
// a line that holds only tags is left out, line break and all.
bool BuiltInWriter::begin(const QVariantMap &globals, QByteArray &bytes)
{
    Out out(bytes);
    switch (m_kind) {
    case Kind::Box2d:
        out.text("\n{\n    \"format\": \"ostrel-box2d\",\n    \"version\": 1,\n    \"ptmRatio\": ");
        if (!printMember(out, globals, "ptmRatio"))
            return false;
        out.text(",\n    \"collisionBits\": [");
        if (!bitNames(out, member(globals, "filterBits")))
            return false;
        out.text("],\n    \"bodies\": [\n");
        return true;
    case Kind::Chipmunk:
        out.text("\n--- index.json ---\n{\n    \"format\": \"ostrel-chipmunk\",\n    \"version\": 1,\n    \"layers\": [");
        if (!bitNames(out, member(globals, "layerBits")))
            return false;
        out.text("],\n    \"bodies\": [\n");
        for (qsizetype i = 0; i < m_names.size(); ++i) {
            const QString &name = m_names.at(i);
            out.text("        { \"name\": \"");
            out.utf8(escapeJs(name));
            out.text("\", \"file\": \"bodies/");
            out.integer(i + 1);
            out.text("-");
            out.utf8(slugify(name));
            if (i + 1 < m_names.size())
                out.text(".json\" },\n");
            else
                out.text(".json\" }\n");
        }
        out.text("    ]\n}\n");
        return true;
    case Kind::GenericJson:
        out.text("\n{\n    \"format\": \"ostrel-generic\",\n    \"version\": 1,\n    \"scale\": ");
        if (!printMember(out, globals, "scale"))
            return false;
        out.text(",\n    \"bodies\": [\n");
        return true;
    case Kind::GenericXml:
        out.text("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<bodies format=\"ostrel-generic\" version=\"1\" scale=\"");
        if (!printMember(out, globals, "scale", Escape::Html))
            return false;
        out.text("\">\n");
        return true;
    case Kind::None:
        break;
    }
    return false;
}

bool BuiltInWriter::body(const QVariantMap &body, QByteArray &bytes)
{
    // The single-file templates close a body with ",\n" unless it is the last: the separator goes
    // in front of the next one instead.
    if (m_bodies > 0 && (m_kind == Kind::Box2d || m_kind == Kind::GenericJson))
        bytes.append(",\n", 2);
    ++m_bodies;
    switch (m_kind) {
    case Kind::Box2d:
        return box2dBody(body, bytes);
    case Kind::Chipmunk:
        return chipmunkBody(body, bytes);
    case Kind::GenericJson:
        return genericJsonBody(body, bytes);
    case Kind::GenericXml:
        return genericXmlBody(body, bytes);
    case Kind::None:
        break;
    }
    return false;
}

bool BuiltInWriter::end(QByteArray &bytes)
{
    Out out(bytes);
    switch (m_kind) {
    case Kind::Box2d:
    case Kind::GenericJson:
        if (m_bodies > 0)
            out.text("\n");
        out.text("    ]\n}\n");
        return true;
    case Kind::Chipmunk:
        return true;
    case Kind::GenericXml:
        out.text("</bodies>\n");
        return true;
    case Kind::None:
        break;
    }
    return false;
}

bool BuiltInWriter::box2dBody(const QVariantMap &body, QByteArray &bytes)
{
    Out out(bytes);
    bool ok = true;
    const auto truthText = [&out, &ok](const QVariant &value) { ok = ok && printTruth(out, value); };
    out.text("        {\n            \"name\": \"");
    ok = ok && printMember(out, body, "name", Escape::Js);
    out.text("\",\n            \"type\": \"");
    ok = ok && printMember(out, body, "bodyType", Escape::Js);
    out.text("\",\n            \"fixedRotation\": ");
    truthText(member(body, "fixedRotation"));
    out.text(",\n            \"bullet\": ");
    truthText(member(body, "bullet"));
    out.text(",\n            \"allowSleep\": ");
    truthText(member(body, "allowSleep"));
    out.text(",\n            \"linearDamping\": ");
    ok = ok && printMember(out, body, "linearDamping");
    out.text(",\n            \"angularDamping\": ");
    ok = ok && printMember(out, body, "angularDamping");
    out.text(",\n            \"gravityScale\": ");
    ok = ok && printMember(out, body, "gravityScale");
    out.text(",\n            \"size\": { \"width\": ");
    ok = ok && printPath(out, body, "size", "width");
    out.text(", \"height\": ");
    ok = ok && printPath(out, body, "size", "height");
    out.text(" },\n            \"anchorPoint\": ");
    ok = ok && jsonPoint(out, member(body, "anchorPointAbs"));
    out.text(",\n            \"anchorPointRel\": ");
    ok = ok && jsonPoint(out, member(body, "anchorPointRel"));
    out.text(",\n            \"fixtures\": [\n");
    const QVariantList *fixtures = nullptr;
    ok = ok && listOf(member(body, "fixtures"), fixtures);
    if (!ok)
        return false;
    for (qsizetype i = 0; i < fixtures->size() && ok; ++i) {
        const QVariantMap &fixture = mapOf(fixtures->at(i));
        out.text("                {\n                    \"density\": ");
        ok = ok && printMember(out, fixture, "density");
        out.text(",\n                    \"friction\": ");
        ok = ok && printMember(out, fixture, "friction");
        out.text(",\n                    \"restitution\": ");
        ok = ok && printMember(out, fixture, "restitution");
        out.text(",\n                    \"isSensor\": ");
        truthText(member(fixture, "isSensor"));
        out.text(",\n                    \"userData\": \"");
        ok = ok && printMember(out, fixture, "userData", Escape::Js);
        out.text("\",\n                    \"filter\": { \"categoryBits\": ");
        ok = ok && printMember(out, fixture, "categoryBits");
        out.text(", \"maskBits\": ");
        ok = ok && printMember(out, fixture, "maskBits");
        out.text(", \"groupIndex\": ");
        ok = ok && printMember(out, fixture, "groupIndex");
        out.text(" },\n");
        bool circle = false;
        ok = ok && truthOf(fixture, "isCircle", circle);
        if (circle) {
            out.text("                    \"shape\": \"circle\",\n                    \"center\": ");
            ok = ok && jsonPoint(out, member(fixture, "center"));
            out.text(",\n                    \"radius\": ");
            ok = ok && printMember(out, fixture, "radius");
            out.text("\n");
        } else {
            out.text("                    \"shape\": \"polygon\",\n                    \"polygons\": [\n");
            ok = ok && jsonPieces(out, member(fixture, "polygons"), "                        ");
            out.text("                    ]\n");
        }
        if (i + 1 < fixtures->size())
            out.text("                },\n");
        else
            out.text("                }\n");
    }
    out.text("            ]\n        }");
    return ok;
}

bool BuiltInWriter::chipmunkBody(const QVariantMap &body, QByteArray &bytes)
{
    Out out(bytes);
    bool ok = true;
    const auto truthText = [&out, &ok](const QVariant &value) { ok = ok && printTruth(out, value); };
    QString name;
    ok = textOf(member(body, "name"), name);
    out.text("--- bodies/");
    out.integer(m_bodies);
    out.text("-");
    out.utf8(slugify(name));
    out.text(".json ---\n{\n    \"format\": \"ostrel-chipmunk-body\",\n    \"version\": 1,\n    \"name\": \"");
    out.utf8(escapeJs(name));
    out.text("\",\n    \"type\": \"");
    ok = ok && printMember(out, body, "bodyType", Escape::Js);
    out.text("\",\n    \"mass\": ");
    ok = ok && printMember(out, body, "mass");
    out.text(",\n    \"fixedRotation\": ");
    truthText(member(body, "fixedRotation"));
    out.text(",\n    \"size\": { \"width\": ");
    ok = ok && printPath(out, body, "size", "width");
    out.text(", \"height\": ");
    ok = ok && printPath(out, body, "size", "height");
    out.text(" },\n    \"anchorPoint\": ");
    ok = ok && jsonPoint(out, member(body, "anchorPointAbs"));
    out.text(",\n    \"anchorPointRel\": ");
    ok = ok && jsonPoint(out, member(body, "anchorPointRel"));
    out.text(",\n    \"shapes\": [\n");
    const QVariantList *fixtures = nullptr;
    ok = ok && listOf(member(body, "fixtures"), fixtures);
    if (!ok)
        return false;
    for (qsizetype i = 0; i < fixtures->size() && ok; ++i) {
        const QVariantMap &fixture = mapOf(fixtures->at(i));
        out.text("        {\n            \"elasticity\": ");
        ok = ok && printMember(out, fixture, "elasticity");
        out.text(",\n            \"friction\": ");
        ok = ok && printMember(out, fixture, "friction");
        out.text(",\n            \"sensor\": ");
        truthText(member(fixture, "isSensor"));
        out.text(",\n            \"collisionType\": ");
        ok = ok && printMember(out, fixture, "collisionType");
        out.text(",\n            \"filter\": { \"group\": ");
        ok = ok && printMember(out, fixture, "group");
        out.text(", \"categories\": ");
        ok = ok && printMember(out, fixture, "categories");
        out.text(", \"mask\": ");
        ok = ok && printMember(out, fixture, "mask");
        out.text(" },\n");
        bool circle = false;
        ok = ok && truthOf(fixture, "isCircle", circle);
        if (circle) {
            out.text("            \"kind\": \"circle\",\n            \"offset\": ");
            ok = ok && jsonPoint(out, member(fixture, "center"));
            out.text(",\n            \"radius\": ");
            ok = ok && printMember(out, fixture, "radius");
            out.text("\n");
        } else {
            out.text("            \"kind\": \"polygons\",\n            \"polygons\": [\n");
            ok = ok && jsonPieces(out, member(fixture, "polygons"), "                ");
            out.text("            ]\n");
        }
        if (i + 1 < fixtures->size())
            out.text("        },\n");
        else
            out.text("        }\n");
    }
    out.text("    ]\n}\n");
    return ok;
}

bool BuiltInWriter::genericJsonBody(const QVariantMap &body, QByteArray &bytes)
{
    Out out(bytes);
    bool ok = true;
    out.text("        {\n            \"name\": \"");
    ok = ok && printMember(out, body, "name", Escape::Js);
    out.text("\",\n            \"tag\": \"");
    ok = ok && printMember(out, body, "tag", Escape::Js);
    out.text("\",\n            \"size\": { \"width\": ");
    ok = ok && printPath(out, body, "size", "width");
    out.text(", \"height\": ");
    ok = ok && printPath(out, body, "size", "height");
    out.text(" },\n            \"anchorPoint\": ");
    ok = ok && jsonPoint(out, member(body, "anchorPointAbs"));
    out.text(",\n            \"anchorPointRel\": ");
    ok = ok && jsonPoint(out, member(body, "anchorPointRel"));
    out.text(",\n            \"fixtures\": [\n");
    const QVariantList *fixtures = nullptr;
    ok = ok && listOf(member(body, "fixtures"), fixtures);
    if (!ok)
        return false;
    for (qsizetype i = 0; i < fixtures->size() && ok; ++i) {
        const QVariantMap &fixture = mapOf(fixtures->at(i));
        QString type;
        ok = ok && textOf(member(fixture, "type"), type);
        out.text("                {\n                    \"type\": \"");
        out.utf8(type.toLower());
        out.text("\",\n                    \"density\": ");
        ok = ok && printMember(out, fixture, "density");
        out.text(",\n                    \"friction\": ");
        ok = ok && printMember(out, fixture, "friction");
        out.text(",\n                    \"restitution\": ");
        ok = ok && printMember(out, fixture, "restitution");
        out.text(",\n                    \"isSensor\": ");
        ok = ok && printTruth(out, member(fixture, "isSensor"));
        out.text(",\n                    \"layer\": ");
        ok = ok && printMember(out, fixture, "layer");
        out.text(",\n");
        bool circle = false;
        ok = ok && truthOf(fixture, "isCircle", circle);
        if (circle) {
            out.text("                    \"center\": ");
            ok = ok && jsonPoint(out, member(fixture, "center"));
            out.text(",\n                    \"radius\": ");
            ok = ok && printMember(out, fixture, "radius");
            out.text("\n");
        } else {
            out.text("                    \"hull\": [");
            ok = ok && jsonPoints(out, member(fixture, "hull"));
            out.text("],\n                    \"polygons\": [\n");
            ok = ok && jsonPieces(out, member(fixture, "polygons"), "                        ");
            out.text("                    ]\n");
        }
        if (i + 1 < fixtures->size())
            out.text("                },\n");
        else
            out.text("                }\n");
    }
    out.text("            ]\n        }");
    return ok;
}

bool BuiltInWriter::genericXmlBody(const QVariantMap &body, QByteArray &bytes)
{
    Out out(bytes);
    bool ok = true;
    out.text("    <body name=\"");
    ok = ok && printMember(out, body, "name", Escape::Html);
    out.text("\" tag=\"");
    ok = ok && printMember(out, body, "tag", Escape::Html);
    out.text("\" dynamic=\"");
    ok = ok && printTruth(out, member(body, "dynamic"));
    out.text("\" width=\"");
    ok = ok && printPath(out, body, "size", "width", Escape::Html);
    out.text("\" height=\"");
    ok = ok && printPath(out, body, "size", "height", Escape::Html);
    out.text("\">\n        <anchorPoint x=\"");
    ok = ok && printPath(out, body, "anchorPointAbs", "x", Escape::Html);
    out.text("\" y=\"");
    ok = ok && printPath(out, body, "anchorPointAbs", "y", Escape::Html);
    out.text("\" relX=\"");
    ok = ok && printPath(out, body, "anchorPointRel", "x", Escape::Html);
    out.text("\" relY=\"");
    ok = ok && printPath(out, body, "anchorPointRel", "y", Escape::Html);
    out.text("\"/>\n");
    const QVariantList *fixtures = nullptr;
    ok = ok && listOf(member(body, "fixtures"), fixtures);
    if (!ok)
        return false;
    for (qsizetype i = 0; i < fixtures->size() && ok; ++i) {
        const QVariantMap &fixture = mapOf(fixtures->at(i));
        QString type;
        ok = ok && textOf(member(fixture, "type"), type);
        out.text("        <fixture type=\"");
        out.utf8(escapeHtml(type.toLower()));
        out.text("\" density=\"");
        ok = ok && printMember(out, fixture, "density", Escape::Html);
        out.text("\" friction=\"");
        ok = ok && printMember(out, fixture, "friction", Escape::Html);
        out.text("\" restitution=\"");
        ok = ok && printMember(out, fixture, "restitution", Escape::Html);
        out.text("\" isSensor=\"");
        ok = ok && printTruth(out, member(fixture, "isSensor"));
        out.text("\" material=\"");
        ok = ok && printMember(out, fixture, "material", Escape::Html);
        out.text("\">\n");
        bool circle = false;
        ok = ok && truthOf(fixture, "isCircle", circle);
        if (circle) {
            out.text("            <circle x=\"");
            ok = ok && printPath(out, fixture, "center", "x", Escape::Html);
            out.text("\" y=\"");
            ok = ok && printPath(out, fixture, "center", "y", Escape::Html);
            out.text("\" radius=\"");
            ok = ok && printMember(out, fixture, "radius", Escape::Html);
            out.text("\"/>\n");
        } else {
            out.text("            <hull>");
            ok = ok && xmlPoints(out, member(fixture, "hull"));
            out.text("</hull>\n");
            const QVariantList *pieces = nullptr;
            ok = ok && listOf(member(fixture, "polygons"), pieces);
            for (qsizetype p = 0; ok && p < pieces->size(); ++p) {
                out.text("            <polygon>");
                ok = xmlPoints(out, pieces->at(p));
                out.text("</polygon>\n");
            }
        }
        out.text("        </fixture>\n");
    }
    out.text("    </body>\n");
    return ok;
}

// The characters the engine's escapejs writes as \uXXXX, with upper-case hex digits: the
// control characters, the quotes, <, >, &, =, -, ;, the backslash and the two line separators.
QString BuiltInWriter::escapeJs(const QString &text)
{
    const auto escaped = [](char16_t c) {
        switch (c) {
        case u'\\':
        case u'\'':
        case u'"':
        case u'>':
        case u'<':
        case u'&':
        case u'=':
        case u'-':
        case u';':
        case 0x2028:
        case 0x2029:
            return true;
        default:
            return c < 32;
        }
    };
    qsizetype first = 0;
    while (first < text.size() && !escaped(text.at(first).unicode()))
        ++first;
    if (first == text.size())
        return text;
    QString result = text.left(first);
    result.reserve(text.size() + 16);
    static const char16_t hex[] = u"0123456789ABCDEF";
    for (qsizetype i = first; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!escaped(c)) {
            result.append(QChar(c));
            continue;
        }
        const char16_t code[] = {u'\\', u'u', hex[(c >> 12) & 15], hex[(c >> 8) & 15], hex[(c >> 4) & 15], hex[c & 15]};
        result.append(reinterpret_cast<const QChar *>(code), 6);
    }
    return result;
}

// The engine's autoescape of a printed text, as for HTML.
QString BuiltInWriter::escapeHtml(const QString &text)
{
    qsizetype first = 0;
    const auto special = [](QChar c) {
        return c == u'&' || c == u'<' || c == u'>' || c == u'"' || c == u'\'';
    };
    while (first < text.size() && !special(text.at(first)))
        ++first;
    if (first == text.size())
        return text;
    QString result = text.left(first);
    result.reserve(text.size() + 16);
    for (qsizetype i = first; i < text.size(); ++i) {
        switch (text.at(i).unicode()) {
        case u'&':
            result.append(QLatin1String("&amp;"));
            break;
        case u'<':
            result.append(QLatin1String("&lt;"));
            break;
        case u'>':
            result.append(QLatin1String("&gt;"));
            break;
        case u'"':
            result.append(QLatin1String("&quot;"));
            break;
        case u'\'':
            result.append(QLatin1String("&#39;"));
            break;
        default:
            result.append(text.at(i));
        }
    }
    return result;
}

// The engine's slugify: compatibility decomposition, then only ASCII letters, digits, "_", "-"
// and white space kept, trimmed, in lower case, each run of dashes and white space one dash.
QString BuiltInWriter::slugify(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    const auto isSpace = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    QString kept;
    kept.reserve(decomposed.size());
    for (const QChar ch : decomposed) {
        const char16_t c = ch.unicode();
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-' || isSpace(c))
            kept.append(ch);
        else if (c >= u'A' && c <= u'Z')
            kept.append(QChar(c + (u'a' - u'A')));
    }
    qsizetype from = 0;
    qsizetype to = kept.size();
    while (from < to && isSpace(kept.at(from).unicode()))
        ++from;
    while (to > from && isSpace(kept.at(to - 1).unicode()))
        --to;
    QString slug;
    slug.reserve(to - from);
    bool inRun = false;
    for (qsizetype i = from; i < to; ++i) {
        const char16_t c = kept.at(i).unicode();
        if (c == u'-' || isSpace(c)) {
            if (!inRun)
                slug.append(QLatin1Char('-'));
            inRun = true;
        } else {
            slug.append(QChar(c));
            inRun = false;
        }
    }
    return slug;
}
