#ifndef TEMPLATERENDERER_H
#define TEMPLATERENDERER_H

#include "renderprotocol.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>


// The template engine of one publish inside the rendering process: set up for the exporter,
// its template loaded, then rendered once over the template data. Made, used and deleted on one
// thread, whose stack holds the nesting the loader lets through.
class TemplateRenderer
{
public:
    explicit TemplateRenderer(const RenderProtocol::Setup &setup);
    ~TemplateRenderer();
    TemplateRenderer(const TemplateRenderer &) = delete;
    TemplateRenderer &operator=(const TemplateRenderer &) = delete;

    // Loads the template; the engine's or the loader's reason when it cannot be rendered.
    bool load(QString *reason);
    // The published bytes (UTF-8, as the text stream writes them); false with the reason when
    // the render fails.
    bool render(const QVariantMap &globals, const QVariantList &bodies, QByteArray *bytes, QString *reason);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

#endif
