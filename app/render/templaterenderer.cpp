/*
 * Renders one Grantlee template to a device in two steps. load() builds an engine from the stored
 * setup, registers the loader and the plugin paths and compiles the named template; render() then
 * runs that template over the data. Both work on the shared State, so render() needs a load() that
 * returned true: before that the loader and the compiled template are null. Template errors come
 * back as false with a readable reason, while std::bad_alloc leaves render() as an exception.
 */
#include "templaterenderer.h"

#include "exportertemplateloader.h"

#include <grantlee_templates.h>

#include <QIODevice>
#include <QScopeGuard>
#include <QTextStream>

#include <new>

// The engine and what it made; the templates go while the engine and its script engine still
// stand.
struct TemplateRenderer::State
{
    ~State()
    {
        compiled.reset();
        loader.reset();
        engine.reset();
    }

    RenderProtocol::Setup setup;
    std::unique_ptr<Grantlee::Engine> engine;
    QSharedPointer<ExporterTemplateLoader> loader;
    Grantlee::Template compiled;
};

namespace {

QString reasonOf(const Grantlee::Template &compiled)
{
    return RenderProtocol::readableReason(compiled->errorString());
}

} // namespace

TemplateRenderer::TemplateRenderer(const RenderProtocol::Setup &setup)
    : m_state(std::make_unique<State>())
{
    m_state->setup = setup;
}

TemplateRenderer::~TemplateRenderer() = default;

bool TemplateRenderer::load(QString *reason)
{
    State &state = *m_state;
    const RenderProtocol::Setup &setup = state.setup;
    state.engine = std::make_unique<Grantlee::Engine>();
    Grantlee::Engine &engine = *state.engine;
    state.loader = QSharedPointer<ExporterTemplateLoader>::create();
    state.loader->setTemplateDirs({setup.exporterFolder});
    engine.addTemplateLoader(state.loader);
    engine.addPluginPath(setup.exporterFolder);
    for (const QString &path : setup.pluginPaths)
        engine.addPluginPath(path);
    // Has to be on the default list before loadDefaultLibraries() runs; templates can then use its
    // tags without a load tag.
    engine.addDefaultLibrary(QStringLiteral("grantlee_scriptabletags"));
    // The nesting scan splits templates into tokens under this same setting, so the two have to
    // change together.
    engine.setSmartTrimEnabled(true);

    try {
        // The default libraries are looked for in the exporter's folder first.
        ExporterTemplateLoader::refuseUnreadableLibraries(setup.exporterFolder);
        engine.loadDefaultLibraries();
        state.compiled = engine.loadByName(setup.templateName);
    } catch (const Grantlee::Exception &refused) {
        *reason = RenderProtocol::readableReason(refused.what());
        return false;
    }
    // A template that fails to load or parse can also come back as an object with its error set,
    // without an exception, so both ways are checked.
    if (state.compiled->error()) {
        *reason = reasonOf(state.compiled);
        return false;
    }
    return true;
}

bool TemplateRenderer::render(const QVariantMap &globals, const QVariantList &bodies, QIODevice *device,
                              QString *reason)
{
    State &state = *m_state;
    QVariantMap root = globals;
    // Replaces a "bodies" entry that globals may hold; templates reach the same list as bodies and
    // as global.bodies.
    root.insert(QStringLiteral("bodies"), bodies);
    Grantlee::Context context;
    context.insert(QStringLiteral("global"), root);
    context.insert(QStringLiteral("bodies"), root.value(QStringLiteral("bodies")));

    // Templates loaded while it renders hand the render's blocks back when they are done.
    state.loader->setRenderContext(&context);
    // The context lives on this stack frame, so the loader must let go of it on every way out,
    // exceptions included.
    const auto noContext = qScopeGuard([&state] { state.loader->setRenderContext(nullptr); });
    QTextStream stream(device);
    try {
        Grantlee::OutputStream output(&stream);
        state.compiled->render(&output, &context);
        // Flushed inside the try, so that an allocation failure while the buffered text is written
        // also marks the stream as failed.
        stream.flush();
    } catch (const std::bad_alloc &) {
        // A failed stream writes nothing more, not even from its destructor.
        stream.setStatus(QTextStream::WriteFailed);
        throw;
    }
    if (state.compiled->error()) {
        *reason = reasonOf(state.compiled);
        return false;
    }
    return true;
}
