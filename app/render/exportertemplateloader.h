#ifndef EXPORTERTEMPLATELOADER_H
#define EXPORTERTEMPLATELOADER_H

#include <grantlee/templateloader.h>

#include <QList>
#include <QObject>
#include <QString>
#include <QWeakPointer>

// Reads the exporter's template and whatever it includes or extends, for one publish in the
// renderer (its engine owns it, and the templates it hands out live no longer than the engine):
// regular files inside the exporter's folder, within the bounds below, each parsed anew for
// every load. A refused file fails the render with Grantlee::Exception naming it. The bounds
// are a fast first refusal with a clear message; the renderer's own limits are what keep the
// program safe from the engine.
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
    // extends: far beyond real templates, far below what the renderer's stack holds.
    static constexpr int maximumTagNesting = 1000;

    // Refuses, with Grantlee::Exception naming the entry, an entry of the exporter's tag library
    // folders that is no regular file, or a script larger than maximumFileSize.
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
    struct Loaded
    {
        QString name;
        QString file; // canonical path
        int tagNesting = 0;
        QWeakPointer<Grantlee::TemplateImpl> loaded;
    };

    // Where the name is found, looked up as the file loader does; an empty path when nowhere.
    Found find(const QString &name) const;
    // Once the template goes: forgets what the render kept for its nodes, and hands the render's
    // blocks back as they are now.
    void resetRenderAfter(const Grantlee::Template &loaded) const;
    void refuseIrregularFile(const QString &shown, const QString &canonical) const;
    // Drops the templates that are gone; the names of the chain that leads to this load.
    QString chainTo(const QString &name) const;
    void refuseNesting(const QString &name, const QString &file) const;
    void refuseTagNesting(const QString &name, int tagNesting) const;
    QString readBounded(QFile &file, const QString &path) const;

    // The templates handed out so far that are still held, outermost first.
    mutable QList<Loaded> m_loaded;
    Grantlee::Context *m_context = nullptr;
    // The context of the connections that reach back into the loader from its templates.
    QObject m_lifetime;
};

#endif
