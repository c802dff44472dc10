/*
 * Loads exporter definitions from folders into one map keyed by name and finds them again by name
 * or alias. loadAll runs scanFolder on the built-in folder and then on the user's, and both fill
 * the map that instance hands out and findByName searches. A definition that throws Error while
 * loading is reported and skipped, so one bad folder does not keep the others from loading.
 */
#include "exporterregistry.h"

#include "error.h"
#include "exporter.h"
#include "globalsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace {

// Ties the definitions to the static object in instance(), so they are deleted when static objects
// are destroyed at exit.
struct Registry
{
    ~Registry() { qDeleteAll(map); }
    ExporterRegistry::Map map;
};

ExporterRegistry::ErrorReporter &customReporter()
{
    static ExporterRegistry::ErrorReporter reporter;
    return reporter;
}

} // namespace

ExporterRegistry::Map &ExporterRegistry::instance()
{
    static Registry registry;
    return registry.map;
}

QString ExporterRegistry::builtInFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources")
        + QStringLiteral("/exporters");
}

void ExporterRegistry::loadAll()
{
    scanFolder(builtInFolder());

    // A custom folder that does not exist loads nothing, like one without exporters: the
    // built-in ones stay in use and nothing is said at every start.
    const QString custom = GlobalSettings().customExporterPath();
    // QDir takes an empty path as the current directory, so an unset folder must be skipped. The
    // custom folder has to come second for its definitions to replace built-in ones.
    if (!custom.isEmpty())
        scanFolder(custom);

    // Reached with an empty map only when neither folder gave a usable definition; single failures
    // were already reported by scanFolder.
    if (instance().isEmpty())
        throw Error(QCoreApplication::translate("ExporterRegistry",
                                                "No exporters found. Please try to reinstall Ostrel."));
}

void ExporterRegistry::scanFolder(const QString &folder)
{
    const QFileInfoList folders =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    Map &map = instance();
    for (const QFileInfo &info : folders) {
        try {
            std::unique_ptr<Exporter> exporter = Exporter::load(info.absoluteFilePath());
            const QString name = exporter->name();
            // A later definition of the same name wins: custom over built-in.
            delete map.take(name);
            // From here the map owns the definition. For a new name take() returned null, and
            // deleting null does nothing; for a known name the old object is gone, so a pointer
            // kept from before the scan must not be used.
            map.insert(name, exporter.release());
        } catch (const Error &error) {
            reportError(QCoreApplication::translate("ExporterRegistry",
                                                    "Failed to load exporter '%1':\n%2")
                            .arg(info.baseName(), error.text()));
        }
    }
}

Exporter *ExporterRegistry::findByName(const QString &name)
{
    // Walks the values instead of looking up the key, because aliases are not keys of the map.
    const Map &map = instance();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        Exporter *exporter = it.value();
        if (exporter->name() == name || exporter->aliases().contains(name))
            return exporter;
    }
    throw ErrorDoesNotExist(
        QCoreApplication::translate("ExporterRegistry",
                                    "File was created using unknown exporter %1. Please install this exporter.")
            .arg(name));
}

ExporterRegistry::ErrorReporter ExporterRegistry::setErrorReporter(ErrorReporter reporter)
{
    ErrorReporter previous = customReporter();
    customReporter() = std::move(reporter);
    return previous;
}

void ExporterRegistry::reportError(const QString &message)
{
    // An empty std::function tests false, and calling it would throw std::bad_function_call.
    if (customReporter()) {
        customReporter()(message);
        return;
    }
    // Console publishing has no box to show it in.
    const QByteArray text = message.toLocal8Bit() + '\n';
    std::fputs(text.constData(), stderr);
    std::fflush(stderr);
}
