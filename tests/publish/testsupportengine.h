#ifndef TESTSUPPORTENGINE_H
#define TESTSUPPORTENGINE_H

#include <grantlee_templates.h>

#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QVariantMap>

// The template engine run on its own, apart from the renderer: the reference that tests compare
// what a publish writes with.
namespace publish {

struct PlainRender
{
    QString text;
    QString error; // the engine's, from loading or rendering; empty when the render succeeded
};

// The exporter's template rendered with data as a publish hands it to the template (the root as
// "global", its bodies as "bodies"), smart trim on, templates found by a Loader in folder and
// plugins in folder and then in pluginPaths.
template<typename Loader = Grantlee::FileSystemTemplateLoader>
PlainRender renderPlainly(const QString &folder, const QString &templateName, const QStringList &pluginPaths,
                          const QVariantMap &data)
{
    Grantlee::Engine engine;
    const auto loader = QSharedPointer<Loader>::create();
    loader->setTemplateDirs({folder});
    engine.addTemplateLoader(loader);
    engine.addPluginPath(folder);
    for (const QString &path : pluginPaths)
        engine.addPluginPath(path);
    engine.setSmartTrimEnabled(true);
    const Grantlee::Template compiled = engine.loadByName(templateName);
    if (compiled->error())
        return {{}, compiled->errorString()};
    Grantlee::Context context;
    context.insert(QStringLiteral("global"), data);
    context.insert(QStringLiteral("bodies"), data.value(QStringLiteral("bodies")));
    PlainRender rendered;
    QTextStream stream(&rendered.text);
    Grantlee::OutputStream output(&stream);
    compiled->render(&output, &context);
    if (compiled->error())
        rendered.error = compiled->errorString();
    return rendered;
}

} // namespace publish

#endif
