#ifndef TESTSUPPORTAPPLICATION_H
#define TESTSUPPORTAPPLICATION_H

#include "applicationresources.h"
#include "dependencyregistry.h"
#include "globalsettings.h"
#include "gurlprovider.h"
#include "ostrelapplication.h"
#include "prepareapplicationenvironment.h"
#include "urlprovider.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The main of a test program that runs the whole application: the program's own start-up as main
// runs it, with settings, recent files, the desktop registration and the documents folder in
// folders of this run, never in the user's own. The application gets only the program's name, so
// it opens no argument as a project; it reads the built exporters and checks for no update. Then
// the test object runs with the program's arguments.
template <typename Test>
int runWithApplication(int argc, char **argv)
{
    QTemporaryDir home;
    const QByteArray root = QFile::encodeName(home.path());
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/.config");
    qputenv("XDG_DATA_HOME", root + "/.local/share");
    qputenv("XDG_CACHE_HOME", root + "/.cache");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", root);

    prepareApplicationEnvironment();
    DependencyRegistry::registerGlobalConstructor<GUrlProvider, UrlProvider, QString>(
        QStringLiteral("GApplication::UrlProvider"));
    initApplicationResources();
    QByteArray program(argv[0]);
    char *arguments[] = {program.data(), nullptr};
    int count = 1;
    OstrelApplication application(count, arguments);
    {
        GlobalSettings settings;
        // A test program does not sit beside the built-in exporters.
        settings.setValue(QStringLiteral("customExporterPath"), QStringLiteral(OSTREL_RESOURCES_DIR "/exporters"));
        settings.setValue(QStringLiteral("autoUpdatesEnabled"), false);
    }
    Test test;
    return QTest::qExec(&test, argc, argv);
}

#endif
