#include "gfileassociationhandlerlinux.h"

#include "error.h"
#include "filetools.h"
#include "gapplicationaddons.h"
#include "glogstream.h"
#include "gopenrequestserver.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamWriter>

// Registering a document type writes a shared-mime-info package for the type (description,
// glob, icon) and one desktop entry of the application whose commands open, create and print
// such files, lists the entry in the folder's mimeinfo.cache and makes it the type's default in
// the user's mimeapps.list unless the user chose another program; files are rewritten only when
// their content changes.

namespace {

const int iconSize = 256;

struct VerbText
{
    int bit;
    const char *key;
    const char *arguments;
    const char *ddeCommand;
};

const VerbText verbTexts[] = {
    {GFileAssociationHandler::Open, "Open", "--gui \"%1\"", "[open(\"%1\")]"},
    {GFileAssociationHandler::New, "New", "-new \"%1\"", "[new(\"%1\")]"},
    {GFileAssociationHandler::Print, "Print", "-print \"%1\"", "[print(\"%1\")]"},
};

QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The desktop's small key files (mimeapps.list, mimeinfo.cache), edited line by line so that
// everything this program does not touch stays as the user or another program wrote it.
class KeyFileLines
{
public:
    explicit KeyFileLines(const QByteArray &content)
    {
        m_lines = QString::fromUtf8(content).split(QLatin1Char('\n'));
        if (!m_lines.isEmpty() && m_lines.last().isEmpty())
            m_lines.removeLast();
    }

    QByteArray content() const
    {
        return m_lines.isEmpty() ? QByteArray() : (m_lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    }

    QStringList keys(const QString &group) const
    {
        QStringList result;
        const int start = groupStart(group);
        for (int i = start + 1; start >= 0 && i < m_lines.size() && !isHeader(m_lines.at(i)); ++i) {
            const int equals = m_lines.at(i).indexOf(QLatin1Char('='));
            if (equals > 0 && !m_lines.at(i).startsWith(QLatin1Char('#')))
                result.append(m_lines.at(i).left(equals).trimmed());
        }
        return result;
    }

    // The entries of a list value ("a.desktop;b.desktop;"), empty ones dropped.
    QStringList list(const QString &group, const QString &key) const
    {
        const int line = keyLine(group, key);
        if (line < 0)
            return QStringList();
        const QString text = m_lines.at(line).mid(m_lines.at(line).indexOf(QLatin1Char('=')) + 1);
        QStringList entries;
        for (const QString &entry : text.split(QLatin1Char(';')))
            if (!entry.trimmed().isEmpty())
                entries.append(entry.trimmed());
        return entries;
    }

    // An empty list removes the key.
    void setList(const QString &group, const QString &key, const QStringList &entries)
    {
        const int line = keyLine(group, key);
        const QString text = key + QLatin1Char('=') + entries.join(QLatin1Char(';')) + QLatin1Char(';');
        if (line >= 0) {
            if (entries.isEmpty())
                m_lines.removeAt(line);
            else
                m_lines[line] = text;
            return;
        }
        if (entries.isEmpty())
            return;
        int start = groupStart(group);
        if (start < 0) {
            if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
                m_lines.append(QString());
            m_lines.append(QLatin1Char('[') + group + QLatin1Char(']'));
            start = m_lines.size() - 1;
        }
        // After the group's last key, before any blank lines that part it from the next group.
        int at = start + 1;
        for (int i = start + 1; i < m_lines.size() && !isHeader(m_lines.at(i)); ++i) {
            if (!m_lines.at(i).trimmed().isEmpty())
                at = i + 1;
        }
        m_lines.insert(at, text);
    }

private:
    static bool isHeader(const QString &line) { return line.trimmed().startsWith(QLatin1Char('[')); }

    int groupStart(const QString &group) const
    {
        const QString header = QLatin1Char('[') + group + QLatin1Char(']');
        for (int i = 0; i < m_lines.size(); ++i) {
            if (m_lines.at(i).trimmed() == header)
                return i;
        }
        return -1;
    }

    int keyLine(const QString &group, const QString &key) const
    {
        const int start = groupStart(group);
        for (int i = start + 1; start >= 0 && i < m_lines.size() && !isHeader(m_lines.at(i)); ++i) {
            const int equals = m_lines.at(i).indexOf(QLatin1Char('='));
            if (equals > 0 && m_lines.at(i).left(equals).trimmed() == key)
                return i;
        }
        return -1;
    }

    QStringList m_lines;
};

const QString defaultApplications = QStringLiteral("Default Applications");
const QString mimeCache = QStringLiteral("MIME Cache");

QString desktopEntryName(const QString &applicationName)
{
    return applicationName.toLower() + QStringLiteral(".desktop");
}

// One argument of a desktop entry's Exec line: quoted when it holds a reserved character, with
// the quoting rule's escapes inside the quotes.
QString execArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needsQuotes = argument.isEmpty();
    for (QChar c : argument)
        needsQuotes = needsQuotes || reserved.contains(c);
    if (!needsQuotes)
        return argument;
    QString quoted = QStringLiteral("\"");
    for (QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

// The string escapes of a desktop entry value, applied after the Exec quoting.
QString escapedValue(QString value)
{
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    value.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    value.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    value.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return value;
}

QString execLine(const QString &arguments)
{
    QString program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    program.replace(QLatin1Char('%'), QStringLiteral("%%"));
    QString line = execArgument(program);
    if (!arguments.isEmpty()) {
        // The desktop hands the file as a field code, which must stand unquoted.
        QString desktopArguments = arguments;
        desktopArguments.replace(QStringLiteral("\"%1\""), QStringLiteral("%f"));
        desktopArguments.replace(QStringLiteral("%1"), QStringLiteral("%f"));
        line += QLatin1Char(' ') + desktopArguments;
    }
    return escapedValue(line);
}

QByteArray mimePackage(const QString &mimeType, const QString &description, const QString &glob)
{
    QByteArray content;
    QXmlStreamWriter writer(&content);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeDefaultNamespace(QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info"));
    writer.writeStartElement(QStringLiteral("mime-info"));
    writer.writeStartElement(QStringLiteral("mime-type"));
    writer.writeAttribute(QStringLiteral("type"), mimeType);
    writer.writeTextElement(QStringLiteral("comment"), description);
    if (!glob.isEmpty()) {
        writer.writeEmptyElement(QStringLiteral("glob"));
        writer.writeAttribute(QStringLiteral("pattern"), glob);
    }
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    return content;
}

// The type's icon as the icon theme wants it: a square PNG, or nothing when the file is unreadable.
QByteArray themeIcon(const QString &iconFile, int iconIndex)
{
    if (iconFile.isEmpty())
        return QByteArray();
    QString path = QDir::isRelativePath(iconFile)
            ? resourcesDir().filePath(QStringLiteral("icons/") + iconFile)
            : iconFile;
    // The program carries its document icon as a drawing; a file beside the program comes first.
    const QString drawing = QStringLiteral(":/icons/") + QFileInfo(iconFile).completeBaseName() + QStringLiteral(".svg");
    if (!QFileInfo::exists(path) && QDir::isRelativePath(iconFile) && QFileInfo::exists(drawing))
        path = drawing;
    QImageReader reader(path);
    if (iconIndex > 0)
        reader.jumpToImage(iconIndex);
    // Drawn at the theme's size rather than scaled up from the drawing's own.
    if (reader.size().isValid() && reader.format() == "svg")
        reader.setScaledSize(reader.size().scaled(iconSize, iconSize, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull())
        return QByteArray();
    QImage square(iconSize, iconSize, QImage::Format_ARGB32);
    square.fill(Qt::transparent);
    const QImage scaled = image.scaled(iconSize, iconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&square);
    painter.drawImage((iconSize - scaled.width()) / 2, (iconSize - scaled.height()) / 2, scaled);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    square.save(&buffer, "PNG");
    return png;
}

} // namespace

GFileAssociationHandlerLinux::GFileAssociationHandlerLinux(const QString &applicationName, QObject *parent)
    : QObject(parent)
    , m_applicationName(applicationName)
    , m_requestServer(std::make_unique<GOpenRequestServer>(applicationName))
{
}

GFileAssociationHandlerLinux::~GFileAssociationHandlerLinux() = default;

void GFileAssociationHandlerLinux::stopServing()
{
    m_requestServer->stopServing();
}

void GFileAssociationHandlerLinux::setRequestGate(const std::function<bool()> &opensNow)
{
    m_requestServer->setRequestGate(opensNow);
}

void GFileAssociationHandlerLinux::setRequestReceiver(const std::function<void(const QString &)> &open,
                                                      const std::function<void()> &held)
{
    m_requestServer->setRequestReceiver(open, held);
}

void GFileAssociationHandlerLinux::takeWaitingRequests()
{
    m_requestServer->takeWaitingRequests();
}

QString GFileAssociationHandlerLinux::mimeTypeName(const QString &typeId)
{
    QString name = typeId.toLower();
    for (QChar &c : name) {
        if (!(c >= QLatin1Char('a') && c <= QLatin1Char('z')) && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            c = QLatin1Char('-');
    }
    return QStringLiteral("application/x-") + name;
}

void GFileAssociationHandlerLinux::registerDocumentType(const QString &typeId, const QString &description,
                                                        const QString &extension, const QString &iconFile,
                                                        int iconIndex, bool, int verbs)
{
    const QString mimeType = mimeTypeName(typeId);
    if (!m_types.contains(typeId))
        m_typeOrder.append(typeId);
    m_types[typeId].mimeType = mimeType;
    m_types[typeId].commands.clear();

    // An extension that already belongs to another type stays with it; the type is still described.
    const QString owner = extensionOwner(extension);
    const QString glob = owner.isEmpty() || owner == mimeType ? QLatin1Char('*') + extension : QString();
    bool mimeChanged = false;
    const QString mimeFolder = dataFolder() + QStringLiteral("/mime");
    const QString packageName = mimeType.section(QLatin1Char('/'), 1);
    if (!writeIfChanged(mimeFolder + QStringLiteral("/packages/") + packageName + QStringLiteral(".xml"),
                        mimePackage(mimeType, description, glob), &mimeChanged))
        return;

    const QByteArray icon = themeIcon(iconFile, iconIndex);
    bool iconChanged = false;
    if (!icon.isEmpty()) {
        const QString iconName = QString(mimeType).replace(QLatin1Char('/'), QLatin1Char('-'));
        writeIfChanged(dataFolder() + QStringLiteral("/icons/hicolor/%1x%1/mimetypes/").arg(iconSize) + iconName
                               + QStringLiteral(".png"),
                       icon, &iconChanged);
    }

    // The desktop has no DDE: the flag changes nothing here.
    for (const VerbText &verb : verbTexts) {
        if (verbs & verb.bit)
            registerCommand(QString::fromLatin1(verb.key), typeId, QString::fromLatin1(verb.arguments),
                            QString::fromLatin1(verb.ddeCommand));
    }

    bool entryChanged = false;
    if (!writeIfChanged(dataFolder() + QStringLiteral("/applications/") + desktopEntryName(m_applicationName),
                        desktopEntry(), &entryChanged)) {
        if (mimeChanged)
            refreshMimeDatabase();
        return;
    }
    writeMimeInfoCache();
    claimDefaultApplication(mimeType);
    if (mimeChanged)
        refreshMimeDatabase();
}

void GFileAssociationHandlerLinux::writeMimeInfoCache()
{
    // The desktop's index of which entry opens which type, with this program's entry listed for
    // its types and every other entry's lines kept.
    const QString path = dataFolder() + QStringLiteral("/applications/mimeinfo.cache");
    const QString own = desktopEntryName(m_applicationName);
    QStringList ownTypes;
    for (const QString &typeId : std::as_const(m_typeOrder))
        ownTypes.append(m_types[typeId].mimeType);
    KeyFileLines cache(contentOf(path));
    for (const QString &type : cache.keys(mimeCache)) {
        QStringList entries = cache.list(mimeCache, type);
        entries.removeAll(own);
        if (ownTypes.contains(type))
            entries.append(own);
        cache.setList(mimeCache, type, entries);
    }
    for (const QString &type : std::as_const(ownTypes)) {
        if (!cache.list(mimeCache, type).contains(own))
            cache.setList(mimeCache, type, {own});
    }
    bool changed = false;
    writeIfChanged(path, cache.content(), &changed);
}

void GFileAssociationHandlerLinux::claimDefaultApplication(const QString &mimeType)
{
    // A default the user chose, in any of the lists the desktop reads, stays.
    const QString own = desktopEntryName(m_applicationName);
    QStringList lists{configFolder() + QStringLiteral("/mimeapps.list")};
    for (const QString &desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        lists.append(configFolder() + QLatin1Char('/') + desktop.toLower() + QStringLiteral("-mimeapps.list"));
    lists.append(dataFolder() + QStringLiteral("/applications/mimeapps.list"));
    for (const QString &list : std::as_const(lists)) {
        const QStringList chosen = KeyFileLines(contentOf(list)).list(defaultApplications, mimeType);
        if (!chosen.isEmpty())
            return;
    }
    const QString path = lists.first();
    KeyFileLines user(contentOf(path));
    user.setList(defaultApplications, mimeType, {own});
    bool changed = false;
    writeIfChanged(path, user.content(), &changed);
}

void GFileAssociationHandlerLinux::registerCommand(const QString &verb, const QString &typeId,
                                                   const QString &arguments, const QString &)
{
    // The desktop has no DDE: a running program takes a second start's files over the request
    // socket instead, so only the command line is registered.
    m_types[typeId].commands.insert(verb, execLine(arguments));
}

QByteArray GFileAssociationHandlerLinux::desktopEntry() const
{
    QString mimeTypes;
    QMap<QString, QString> commands;
    for (const QString &typeId : m_typeOrder) {
        const TypeEntry &type = m_types[typeId];
        mimeTypes += type.mimeType + QLatin1Char(';');
        // One entry serves every type; the first type to register a verb gives its command.
        for (auto it = type.commands.cbegin(); it != type.commands.cend(); ++it) {
            if (!commands.contains(it.key()))
                commands.insert(it.key(), it.value());
        }
    }
    QStringList actions;
    for (const VerbText &verb : verbTexts) {
        const QString key = QString::fromLatin1(verb.key);
        if (verb.bit != Open && commands.contains(key))
            actions.append(key);
    }

    QString entry = QStringLiteral("[Desktop Entry]\nType=Application\n");
    entry += QStringLiteral("Name=") + escapedValue(m_applicationName) + QLatin1Char('\n');
    const QString openCommand = commands.value(QStringLiteral("Open"), execLine(QStringLiteral("--gui")));
    entry += QStringLiteral("Exec=") + openCommand + QLatin1Char('\n');
    entry += QStringLiteral("MimeType=") + mimeTypes + QLatin1Char('\n');
    entry += QStringLiteral("NoDisplay=true\nTerminal=false\n");
    if (!actions.isEmpty())
        entry += QStringLiteral("Actions=") + actions.join(QLatin1Char(';')) + QStringLiteral(";\n");
    for (const QString &action : std::as_const(actions)) {
        entry += QStringLiteral("\n[Desktop Action %1]\nName=%1\nExec=%2\n").arg(action, commands.value(action));
    }
    return entry.toUtf8();
}

bool GFileAssociationHandlerLinux::writeIfChanged(const QString &path, const QByteArray &content, bool *changed)
{
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
        return true;
    try {
        FileTools::writeFile(path, content);
    } catch (const Error &error) {
        showWarning(error.text());
        return false;
    }
    *changed = true;
    return true;
}

void GFileAssociationHandlerLinux::refreshMimeDatabase()
{
    // Left to run on its own: the window does not wait for it, and quitting meanwhile does not
    // cut it short. The tool is an optional part of a desktop; without it the package takes
    // effect at the desktop's next own refresh.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    if (program.isEmpty()) {
        G_WARN("GFileAssociationHandlerLinux") << "update-mime-database not found: the file type is known after the"
                                               << "desktop's next refresh of its MIME database";
        return;
    }
    QProcess tool;
    tool.setProgram(program);
    tool.setArguments({dataFolder() + QStringLiteral("/mime")});
    tool.setStandardOutputFile(QProcess::nullDevice());
    if (!tool.startDetached())
        G_WARN("GFileAssociationHandlerLinux") << "update-mime-database failed:" << tool.errorString();
}

QString GFileAssociationHandlerLinux::extensionOwner(const QString &extension) const
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("file") + extension,
                                                          QMimeDatabase::MatchExtension);
    return type.isDefault() ? QString() : type.name();
}

void GFileAssociationHandlerLinux::showWarning(const QString &text)
{
    QMessageBox::warning(nullptr, tr("Error in registering the file type"), text, QMessageBox::Ok);
}

