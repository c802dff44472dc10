#ifndef EXPORTERTEMPLATELOADER_H
#define EXPORTERTEMPLATELOADER_H

#include <grantlee/templateloader.h>

// The exporter's template and whatever it includes or extends are read only from regular
// files: opening a named pipe or a device would stop the publish until something writes to it.
// Such a file fails the render with Grantlee::Exception "Can't read <path>: <reason>".
class ExporterTemplateLoader : public Grantlee::FileSystemTemplateLoader
{
public:
    bool canLoadTemplate(const QString &name) const override;
    Grantlee::Template loadByName(const QString &name, const Grantlee::Engine *engine) const override;

private:
    // Where the name is found, looked up as the file loader does; empty when nowhere.
    QString existingPath(const QString &name) const;
    void refuseIrregularFile(const QString &name) const;
};

#endif
