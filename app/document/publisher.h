#ifndef PUBLISHER_H
#define PUBLISHER_H

#include "publishedpieces.h"

#include <QString>

#include <functional>

class ElementListModel;

// Renders the document's exporter template over the template data in a rendering process of its
// own (PublishJob), and writes the result into the published file, or for a multi-file exporter
// into the files named by its marker lines inside outputPath. Returns once it is written; throws
// Error on every failure; a publish that fails replaces no earlier file.
// progress hears of each body whose data is ready, then once more when the output is written;
// piecesMade of each polygon fixture's convex pieces as they are made.
void publishProject(const QString &outputPath, const ElementListModel &document,
                    const std::function<void(int done, int total)> &progress = {},
                    const PublishedPiecesObserver &piecesMade = {});

// Splits text at lines "--- name ---" into files inside folder, replacing all of them or none.
// Names that would land outside the folder are rejected before any file is replaced.
void writeMultiFileOutput(const QString &folder, const QString &text);
// The same for the text as UTF-8, as the renderer hands it over.
void writeMultiFileBytes(const QString &folder, const QByteArray &utf8);
// Writes bytes as the whole content of the file at path, replacing it only once they are all
// there.
void writeSingleFileOutput(const QString &path, const QByteArray &bytes);

#endif
