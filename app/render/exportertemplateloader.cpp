#include "exportertemplateloader.h"

#include "exportertemplatefile.h"
#include "filetools.h"
#include "templatetagnesting.h"

#include <grantlee/context.h>
#include <grantlee/engine.h>
#include <grantlee/exception.h>
#include <grantlee/node.h>
#include <grantlee/rendercontext.h>
#include <grantlee/template.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <utility>

namespace {

struct ExporterTemplateLoaderTexts
{
    Q_DECLARE_TR_FUNCTIONS(ExporterTemplateLoader)
};

Grantlee::Exception refusal(const QString &text)
{
    return Grantlee::Exception(Grantlee::TagSyntaxError, text);
}

QString tooLargeText(const QString &path)
{
    return ExporterTemplateLoaderTexts::tr("Can't read %1: it is larger than %2 MiB")
            .arg(path, QString::number(ExporterTemplateLoader::maximumFileSize / (1024 * 1024)));
}

// How deep the scripted tags of a parsed template nest. Each level renders through one call of
// the script engine, which refuses calls past its depth without a word: the tag would publish
// as nothing. Nested nodes are children of the node whose body holds them.
int scriptedNesting(const QObject *root, int bound)
{
    int deepest = 0;
    QList<std::pair<const QObject *, int>> pending{{root, 0}};
    while (!pending.isEmpty()) {
        const auto [object, depth] = pending.takeLast();
        const int here = depth + (object->inherits("ScriptableNode") ? 1 : 0);
        deepest = std::max(deepest, here);
        if (deepest > bound)
            break;
        for (const QObject *child : object->children())
            pending.append({child, here});
    }
    return deepest;
}

// The engine joins the name of a library a template loads to each plug-in folder as a path:
// "../" would lead out of the folders that refuseUnreadableLibraries checked.
void refuseLibraryPaths(const QString &name, const QString &text)
{
    if (!text.contains(QLatin1String("load")))
        return;
    const QList<TemplateTagNesting::Token> tokens = TemplateTagNesting::tokens(text);
    for (const TemplateTagNesting::Token &token : tokens) {
        if (token.kind != TemplateTagNesting::TokenKind::Block)
            continue;
        const QStringList words = token.content.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.value(0) != QLatin1String("load"))
            continue;
        for (const QString &library : words.mid(1)) {
            if (library.contains(QLatin1Char('/')) || library.contains(QLatin1Char('\\'))) {
                throw refusal(ExporterTemplateLoaderTexts::tr("the template %1 names the tag library %2 by a path")
                                  .arg(name, library));
            }
        }
    }
}

} // namespace

// The template engine looks for tag libraries in grantlee/5.<n> of each plug-in path, the
// exporter's folder first, and reads a scripted one whole or loads a compiled one, whether or not
// a template asks for it: a named pipe there would stop the render in its open call. Every entry
// must be a regular file, as the exporters' README says, a folder named like a library too.
void ExporterTemplateLoader::refuseUnreadableLibraries(const QString &exporterFolder)
{
    const QDir libraries(exporterFolder + QStringLiteral("/grantlee"));
    const QStringList versions = libraries.entryList({QStringLiteral("5.*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &version : versions) {
        const QDir folder(libraries.filePath(version));
        const QStringList entries =
                folder.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString &entry : entries) {
            const QString path = folder.filePath(entry);
            const QFileInfo info(path);
            QString reason;
            if (!FileTools::isRegularFile(path, &reason))
                throw refusal(ExporterTemplateLoaderTexts::tr("Can't read %1: %2").arg(path, reason));
            if (entry.endsWith(QLatin1String(".qs")) && info.size() > maximumFileSize)
                throw refusal(tooLargeText(path));
        }
    }
}

void ExporterTemplateLoader::setRenderContext(Grantlee::Context *context)
{
    m_context = context;
}

ExporterTemplateLoader::Found ExporterTemplateLoader::find(const QString &name) const
{
    // Not cleaned: the system resolves "link/.." through the link, and so must the check.
    for (const QString &folder : templateDirs()) {
        const QString path = folder + QLatin1Char('/') + themeName() + QLatin1Char('/') + name;
        if (QFileInfo::exists(path))
            return {folder, path};
    }
    return {};
}

void ExporterTemplateLoader::resetRenderAfter(const Grantlee::Template &loaded) const
{
    if (!m_context)
        return;
    // The engine keeps the blocks of a render under the key of no node. The value is kept whole
    // and put back: what the engine's include of a constant name takes away after rendering is
    // exactly what the template added while it rendered.
    Grantlee::RenderContext *render = m_context->renderContext();
    const bool had = render->contains(nullptr);
    const QVariant blocks = had ? render->data(nullptr) : QVariant();
    QObject *nodes = loaded.data();
    // Emitted while the template's nodes still stand; the connection goes with the loader.
    QObject::connect(nodes, &QObject::destroyed, &m_lifetime, [this, render, had, blocks, nodes] {
        if (!m_context || m_context->renderContext() != render)
            return;
        for (Grantlee::Node *node : nodes->findChildren<Grantlee::Node *>()) {
            if (render->contains(node))
                render->data(node) = QVariant();
        }
        if (had || render->contains(nullptr))
            render->data(nullptr) = blocks;
    });
}

void ExporterTemplateLoader::refuseIrregularFile(const QString &shown, const QString &canonical) const
{
    QString reason;
    if (!FileTools::isRegularFile(canonical, &reason))
        throw refusal(ExporterTemplateLoaderTexts::tr("Can't read %1: %2").arg(shown, reason));
}

QString ExporterTemplateLoader::chainTo(const QString &name) const
{
    // A template is held only while it renders, so the templates still held are exactly the
    // chain that leads to this load; one rendered earlier is gone.
    m_loaded.erase(std::remove_if(m_loaded.begin(), m_loaded.end(),
                                  [](const Loaded &entry) { return entry.loaded.isNull(); }),
                   m_loaded.end());
    QStringList chain;
    for (const Loaded &entry : std::as_const(m_loaded))
        chain.append(entry.name);
    chain.append(name);
    return chain.join(QStringLiteral(" -> "));
}

void ExporterTemplateLoader::refuseNesting(const QString &name, const QString &file) const
{
    const QString path = chainTo(name);
    for (const Loaded &entry : std::as_const(m_loaded)) {
        if (entry.file == file) {
            throw refusal(ExporterTemplateLoaderTexts::tr("the template %1 includes or extends itself: %2")
                              .arg(name, path));
        }
    }
    if (m_loaded.size() >= maximumNesting) {
        throw refusal(ExporterTemplateLoaderTexts::tr("the template %1 is nested deeper than %2 levels: %3")
                          .arg(name, QString::number(maximumNesting), path));
    }
}

void ExporterTemplateLoader::refuseTagNesting(const QString &name, int tagNesting) const
{
    // The template is parsed and rendered inside the tags of the templates around it.
    qint64 total = tagNesting;
    for (const Loaded &entry : std::as_const(m_loaded))
        total += entry.tagNesting;
    if (total <= maximumTagNesting)
        return;
    const QString bound = QString::number(maximumTagNesting);
    // The count stops past the bound, so a file that alone is too deep has no exact depth.
    if (tagNesting > maximumTagNesting) {
        throw refusal(ExporterTemplateLoaderTexts::tr("the template %1 nests its tags more than %2 levels deep")
                          .arg(name, bound));
    }
    throw refusal(ExporterTemplateLoaderTexts::tr("the template %1 nests its tags %2 levels deep, %3 with the "
                                                  "templates that include or extend it, more than %4: %5")
                      .arg(name, QString::number(tagNesting), QString::number(total), bound, chainTo(name)));
}

QString ExporterTemplateLoader::readBounded(QFile &file, const QString &path) const
{
    const QString tooLarge = tooLargeText(path);
    if (file.size() > maximumFileSize)
        throw refusal(tooLarge);
    // Read no further than the bound, also from a file that grows while it is read.
    QByteArray bytes = file.read(maximumFileSize + 1);
    if (bytes.size() > maximumFileSize)
        throw refusal(tooLarge);
    // Decoded as the file loader decodes: UTF-8, a byte-order mark dropped.
    QTextStream stream(&bytes, QIODevice::ReadOnly);
    stream.setEncoding(QStringConverter::Utf8);
    return stream.readAll();
}

bool ExporterTemplateLoader::canLoadTemplate(const QString &name) const
{
    // Nothing is opened here (the file loader's own check opens the name as given, which can
    // lead anywhere); loadByName checks the file and refuses it or finds nothing.
    return !find(name).path.isEmpty();
}

// Only regular files inside the exporter's folder are read: opening a named pipe or a device
// would stop the render until something writes to it. Each file is read up to maximumFileSize;
// includes and extends nest at most maximumNesting deep and never in a cycle, and the tags of a
// file together with those of the files that include or extend it nest at most
// maximumTagNesting deep, as far as the scan can tell: past these the engine recurses until its
// stack runs out, which ends the renderer.
//
// Every load parses the file anew, as the engine's own loader does, so that each include renders
// with nodes of its own: tags such as cycle and ifchanged keep their state by node, and a node
// shared between includes would carry one include's state into the next. A template goes when its
// include has rendered, so the templates still held are the chain of templates being rendered.
// As it goes, the render forgets what it kept for its nodes, whose addresses a later parse may
// reuse (the engine alone then finds a freed node's state and crashes), and gets its blocks
// back as the template found them: the engine's include by a variable name leaves the blocks of
// an extending template behind, which would then stand in for the blocks of every template
// included after it.
Grantlee::Template ExporterTemplateLoader::loadByName(const QString &name, const Grantlee::Engine *engine) const
{
    const Found found = find(name);
    if (found.path.isEmpty())
        return {};
    // The file the system reaches by the name is the one checked and the one opened. As the
    // file loader does: a name that leads out of the exporter's folder is not found.
    const QString canonical = ExporterTemplateFile::insideFolder(found.folder, found.path);
    if (canonical.isEmpty())
        return {};
    const QString shown = QDir::cleanPath(found.path);
    refuseIrregularFile(shown, canonical);
    refuseNesting(name, canonical);

    QFile file(canonical);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString text = readBounded(file, shown);
    int tagNesting = TemplateTagNesting::deepest(text, maximumTagNesting);
    // Refused before the engine parses it: its parser would overflow the stack first.
    refuseTagNesting(name, tagNesting);
    refuseLibraryPaths(name, text);
    const Grantlee::Template compiled = engine->newTemplate(text, name);
    // A template that does not parse fails the render with its own error.
    if (compiled->error())
        return compiled;
    tagNesting = std::max(tagNesting, scriptedNesting(compiled.data(), maximumTagNesting));
    refuseTagNesting(name, tagNesting);
    resetRenderAfter(compiled);
    m_loaded.append({name, canonical, tagNesting, compiled.toWeakRef()});
    return compiled;
}
