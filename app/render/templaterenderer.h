#ifndef TEMPLATERENDERER_H
#define TEMPLATERENDERER_H

#include "renderprotocol.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class QIODevice;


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
    // Writes the published bytes (UTF-8, as the text stream writes them) into device as the
    // engine renders them; false with the reason when the render fails, and then what was
    // written is no answer.
    bool render(const QVariantMap &globals, const QVariantList &bodies, QIODevice *device, QString *reason);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

#endif
