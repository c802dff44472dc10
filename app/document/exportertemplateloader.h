#ifndef EXPORTERTEMPLATELOADER_H
#define EXPORTERTEMPLATELOADER_H

#include <grantlee/templateloader.h>

#include <QList>
#include <QString>
#include <QWeakPointer>

// Reads the exporter's template and whatever it includes or extends, for one publish (the
// publisher's engine owns it). Only regular files are read: opening a named pipe or a device
// would stop the publish until something writes to it. Each file is read up to maximumFileSize,
// and includes and extends nest at most maximumNesting deep and never in a cycle, which would
// otherwise recurse until the stack overflows. A refused file fails the render with
// Grantlee::Exception naming it.
class QFile;

class ExporterTemplateLoader : public Grantlee::FileSystemTemplateLoader
{
public:
    static constexpr qint64 maximumFileSize = 4 * 1024 * 1024;
    // The template itself counts as the first level.
    static constexpr int maximumNesting = 16;

    bool canLoadTemplate(const QString &name) const override;
    Grantlee::Template loadByName(const QString &name, const Grantlee::Engine *engine) const override;

private:
    struct Found
    {
        QString folder;
        QString path;
    };
    struct Loaded
    {
        QString name;
        QString file; // canonical path
        QWeakPointer<Grantlee::TemplateImpl> loaded;
    };

    // Where the name is found, looked up as the file loader does; an empty path when nowhere.
    Found find(const QString &name) const;
    void refuseIrregularFile(const QString &path) const;
    void refuseNesting(const QString &name, const QString &file) const;
    QString readBounded(QFile &file, const QString &path) const;

    // The templates loaded so far that are still held, outermost first.
    mutable QList<Loaded> m_loaded;
};

#endif
