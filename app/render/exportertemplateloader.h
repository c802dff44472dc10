#ifndef EXPORTERTEMPLATELOADER_H
#define EXPORTERTEMPLATELOADER_H

#include <grantlee/templateloader.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QWeakPointer>

// Reads the exporter's template and whatever it includes or extends, for one publish (the
// publisher's engine owns it, and the templates it hands out live no longer than the engine).
// Only regular files inside the exporter's folder are read: opening a named pipe or a device
// would stop the publish until something writes to it. Each file is read up to maximumFileSize;
// includes and extends nest at most maximumNesting deep and never in a cycle, and the tags of a
// file together with those of the files that include or extend it nest at most
// maximumTagNesting deep; past these the engine would recurse until the stack overflows. A
// refused file fails the render with Grantlee::Exception naming it.
//
// Each file is compiled once and kept until the publish ends: tags such as cycle and ifchanged
// keep their state by node for the whole render, and an extends chain keeps the blocks of its
// parents, so the nodes must outlive the include that rendered them. Every load hands out a
// handle of its own over the kept nodes, which goes away when its include has rendered: the
// handles still held are the chain of templates being rendered. A template loaded while the
// publish renders gives the render's blocks back as it found them once its handle goes: the
// engine's include by a variable name leaves the blocks of an extending template behind, which
// would then stand in for the blocks of every template included after it.
class QFile;

namespace Grantlee {
class Context;
}

class ExporterTemplateLoader : public Grantlee::FileSystemTemplateLoader
{
public:
    static constexpr qint64 maximumFileSize = 4 * 1024 * 1024;
    // The template itself counts as the first level.
    static constexpr int maximumNesting = 16;
    // Block tags and the operators of if expressions, counted through the chain of includes and
    // extends: far beyond real templates, far below what the publisher's stack holds.
    static constexpr int maximumTagNesting = 1000;

    // The template engine looks for tag libraries in grantlee/5.<n> of each plug-in path, the
    // exporter's folder first, and reads a scripted one whole or loads a compiled one, whether or
    // not a template asks for it. Refuses, with Grantlee::Exception naming the entry, an entry
    // there that is not a regular file or a script larger than maximumFileSize.
    static void refuseUnreadableLibraries(const QString &exporterFolder);

    // The context of the render under way, or nullptr between renders.
    void setRenderContext(Grantlee::Context *context);

    bool canLoadTemplate(const QString &name) const override;
    Grantlee::Template loadByName(const QString &name, const Grantlee::Engine *engine) const override;

private:
    struct Found
    {
        QString folder;
        QString path; // as the file loader joins it
    };
    struct Compiled
    {
        Grantlee::Template nodes;
        int tagNesting = 0;
    };
    struct Loaded
    {
        QString name;
        QString file; // canonical path
        int tagNesting = 0;
        QWeakPointer<Grantlee::TemplateImpl> handle;
    };

    // Where the name is found, looked up as the file loader does; an empty path when nowhere.
    Found find(const QString &name) const;
    // Hands the render's blocks back as they are now once the handle goes.
    void keepBlocksFor(const Grantlee::Template &handle) const;
    void refuseIrregularFile(const QString &shown, const QString &canonical) const;
    // Drops the handles that are gone; the names of the chain that leads to this load.
    QString chainTo(const QString &name) const;
    void refuseNesting(const QString &name, const QString &file) const;
    void refuseTagNesting(const QString &name, int tagNesting) const;
    QString readBounded(QFile &file, const QString &path) const;

    // The handles handed out so far that are still held, outermost first.
    mutable QList<Loaded> m_loaded;
    // Every file compiled in this publish, by canonical path.
    mutable QHash<QString, Compiled> m_compiled;
    Grantlee::Context *m_context = nullptr;
};

#endif
