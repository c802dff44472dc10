#ifndef PUBLISHER_H
#define PUBLISHER_H

#include <QString>
#include <QStringList>

#include <functional>

class ElementListModel;

// Renders the document's exporter template over the template data in a rendering process of its
// own, or writes a built-in exporter's files itself (PublishJob), and writes the result into the published file, or for a multi-file exporter
// into the files named by its marker lines inside outputPath. Returns once it is written; throws
// Error on every failure; a publish that fails replaces no earlier file.
// progress hears of each body whose data is ready, then once more when the output is written;
// warnings receives the lines about fixtures whose convex pieces leave parts of their outline out.
void publishProject(const QString &outputPath, const ElementListModel &document,
                    const std::function<void(int done, int total)> &progress = {}, QStringList *warnings = nullptr);

// Splits text at lines "--- name ---" into files inside folder, replacing all of them or none
// (writeMultiFileBytes for the text as UTF-8, as the renderer hands it over).
void writeMultiFileOutput(const QString &folder, const QString &text);

#endif
