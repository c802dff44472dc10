#ifndef WINDOWBENCHMARK_H
#define WINDOWBENCHMARK_H

#include "applicationresources.h"
#include "exporterregistry.h"
#include "mainwindow.h"
#include "widgetresources.h"

#include <QFile>
#include <QTemporaryDir>

// A benchmark's settings live in a folder of its own for the run, so that it never reads or
// changes the user's; a program makes one before main, ahead of every settings object.
struct IsolatedSettings
{
    IsolatedSettings() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path())); }
    QTemporaryDir home;
};

// What a benchmark of the document window needs once per process: the compiled resources, the
// built-in exporters, and failures that end the run with their message, since a message box
// would stop it.
inline void prepareWindowProcess()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    initWidgetResources();
    initApplicationResources();
    ExporterRegistry::scanFolder(QStringLiteral(OSTREL_SOURCE_DIR "/resources/exporters"));
    MainWindow::setErrorReporter([](QWidget *, const QString &title, const QString &text) {
        qFatal("%s: %s", qPrintable(title), qPrintable(text));
    });
}

#endif
