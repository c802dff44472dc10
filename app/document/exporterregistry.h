#ifndef EXPORTERREGISTRY_H
#define EXPORTERREGISTRY_H

#include <QHash>
#include <QString>
#include <functional>

class Exporter;

// Process-wide collection of the exporter definitions, filled once at start-up from the
// built-in and the user's exporter folder. It owns every definition until the process ends;
// everybody else keeps plain Exporter pointers.
class ExporterRegistry
{
public:
    using Map = QHash<QString, Exporter *>;
    // Tells the user of a rejected definition. The graphical application installs its message
    // box; the default writes the message to standard error, for console publishing.
    using ErrorReporter = std::function<void(const QString &message)>;

    static Map &instance();

    static void loadAll();
    static void scanFolder(const QString &folder);
    static Exporter *findByName(const QString &name);

    // Returns the reporter that was in place; an empty function restores the default one.
    static ErrorReporter setErrorReporter(ErrorReporter reporter);
    static QString builtInFolder();

private:
    static void reportError(const QString &message);
};

#endif
