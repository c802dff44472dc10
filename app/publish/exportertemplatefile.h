#ifndef EXPORTERTEMPLATEFILE_H
#define EXPORTERTEMPLATEFILE_H

#include "builtinformats.h"

#include <QString>

// Where an exporter's template is, by the rule of the template engine's loader in the renderer,
// which both the loader and the publish's look at the folder follow: the file a name leads to,
// links followed, counts only inside the exporter's folder. A look reads the folder and may wait
// for as long as its volume does: never on the window's thread.
namespace ExporterTemplateFile {

// The file path leads to, links followed (its canonical path), when it lies inside folder (as
// the system resolves it); empty when it leads nowhere or out of the folder.
QString insideFolder(const QString &folder, const QString &path);

// The built-in kind whose writer may stand in for the engine with the folder as it is: its
// template is, by the loader's rule, a regular file inside the folder holding a shipped template
// byte for byte, and the folder holds nothing the engine reads besides it (no tag libraries).
// None for every other folder, which the engine renders, or refuses as its loader does.
BuiltInFormats::Kind builtInKind(const QString &folder, const QString &templateName);

} // namespace ExporterTemplateFile

#endif
