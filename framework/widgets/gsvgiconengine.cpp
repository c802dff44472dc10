/*
 * Draws an SVG icon whose text is chosen or rewritten for the current colour scheme before it is
 * parsed. The constructor picks the kind from the file name and the files present, reload() turns
 * the kept text into renderer content, and painting only uses that result. Each engine enters
 * itself in a shared list and listens to the scheme watcher if there is one, so a change of accent
 * or scheme reaches it through reload(). The destructor takes it off the list again.
 */
#include "gsvgiconengine.h"

#include "gcolorschemewatcher.h"
#include "widgethelpers.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>

const char *const iconAccentSourceColor = "#301466";

namespace {

constexpr int paletteSize = 28;

// Icon files are drawn only in these colours, spelled exactly like this.
const char *const iconSourcePalette[paletteSize] = {
    "#301466", "#154628", "#217142", "#3b9544", "#6da961", "#a2d076", "#b62b2f",
    "#e44142", "#07395b", "#3e6989", "#c1e8f5", "#806848", "#f3d77d", "#f9f67d",
    "#0f0f0f", "#444",    "#58595b", "#797979", "#bcbec0", "#f7f7f7", "#fff",
    "#8b8bf7", "#cd9686", "#e6cbc3", "#38237d", "#5333b5", "#5333b6", "#a798d9"};

const char *const *const iconLightPalette = iconSourcePalette;

// Matched by index with the source palette, so both tables must keep the same order and length:
// #07395b at index 8 stays, while #3e6989 at index 9 becomes #e0e0e0.
const char *const iconDarkPalette[paletteSize] = {
    "#e0e0e0", "#154628", "#217142", "#3b9544", "#6da961", "#a2d076", "#b62b2f",
    "#e44142", "#07395b", "#e0e0e0", "#65b7d7", "#e0e0e0", "#cc9813", "#f9f67d",
    "#f7f7f7", "#58595b", "#bcbec0", "#797979", "#58595b", "#0f0f0f", "#494949",
    "#8b8bf7", "#cd9686", "#e6cbc3", "#4c4c4c", "#beb2df", "#7762b8", "#beb2df"};

const QByteArray accentPlaceholder("<ACCENT-COLOR>");

QByteArray &accent()
{
    static QByteArray colour(iconAccentSourceColor);
    return colour;
}

QList<GSvgIconEngine *> &liveEngines()
{
    static QList<GSvgIconEngine *> engines;
    return engines;
}

// The closing bracket ends the number, so the placeholder for 1 cannot match inside the one for
// 12.
QByteArray placeholder(int index)
{
    return '<' + QByteArray::number(index) + '>';
}

QByteArray readFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

} // namespace

GSvgIconEngine::GSvgIconEngine(const QString &fileName)
{
    m_source = readFile(fileName);
    QString darkName = fileName;
    darkName.replace(QLatin1String(".svg"), QLatin1String("-dark.svg"));
    // The test covers the whole path, so a folder such as small-colored is enough. This kind is
    // loaded here because reload() skips it.
    if (fileName.contains(QLatin1String("-colored"))) {
        m_kind = AsStored;
        load(m_source);
    } else if (QFile::exists(darkName)) {
        m_dark = readFile(darkName);
        m_kind = DarkVariant;
    }
    reload();
    registerEngine();
}

GSvgIconEngine::GSvgIconEngine(Kind kind, const QByteArray &source, const QByteArray &dark)
    : m_kind(kind), m_source(source), m_dark(dark)
{
    if (m_kind == AsStored)
        load(m_source);
    else
        reload();
    registerEngine();
}

GSvgIconEngine::~GSvgIconEngine()
{
    liveEngines().removeOne(this);
}

void GSvgIconEngine::registerEngine()
{
    liveEngines().append(this);
    if (GColorSchemeWatcher *watcher = GColorSchemeWatcher::instance())
        QObject::connect(watcher, &GColorSchemeWatcher::colorSchemeChanged, this,
                         &GSvgIconEngine::reload);
}

void GSvgIconEngine::load(const QByteArray &text)
{
    m_renderer.load(text);
    // Set after every load, since QSvgRenderer keeps this mode with the loaded document.
    m_renderer.setAspectRatioMode(Qt::KeepAspectRatio);
}

void GSvgIconEngine::reload()
{
    switch (m_kind) {
    case AsStored:
        break;
    case DarkVariant:
        load(isDarkMode() ? m_dark : m_source);
        break;
    case Recolored:
        recolor();
        break;
    }
}

void GSvgIconEngine::recolor()
{
    load(recolored(m_source, isDarkMode(), accent()));
}

QByteArray GSvgIconEngine::recolored(const QByteArray &source, bool dark, const QByteArray &accentColour)
{
    QByteArray text = source;
    // The accent goes in only after the numbered placeholders exist, so it is never itself
    // mistaken for a palette colour.
    if (!dark)
        text.replace(iconAccentSourceColor, accentPlaceholder);
    // Two passes are needed because the dark palette reuses source colours: #0f0f0f becomes
    // #f7f7f7 and #f7f7f7 becomes #0f0f0f, so direct replacement would turn the first one back
    // again.
    for (int i = 0; i < paletteSize; ++i)
        text.replace(iconSourcePalette[i], placeholder(i));
    if (!dark)
        text.replace(accentPlaceholder, accentColour);
    const char *const *target = dark ? iconDarkPalette : iconLightPalette;
    for (int i = 0; i < paletteSize; ++i)
        text.replace(placeholder(i), target[i]);
    return text;
}

void GSvgIconEngine::setAccentColor(const char *colour)
{
    accent() = QByteArray(colour);
    // A copy keeps the loop steady if the live list changes meanwhile.
    const QList<GSvgIconEngine *> engines = liveEngines();
    for (GSvgIconEngine *engine : engines)
        engine->reload();
}

QByteArray GSvgIconEngine::accentColor()
{
    return accent();
}

void GSvgIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State)
{
    m_renderer.render(painter, QRectF(rect));
}

QPixmap GSvgIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    QPixmap result(size);
    result.fill(Qt::transparent);
    {
        QPainter painter(&result);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    }
    if (mode != QIcon::Disabled)
        return result;

    // Only pixmap() fades disabled icons, to half opacity; paint() ignores the mode.
    QPixmap faded(size);
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(0.5);
    painter.drawPixmap(0, 0, result);
    painter.end();
    return faded;
}

QIconEngine *GSvgIconEngine::clone() const
{
    // The copy reuses the texts in memory, reads no file and registers itself as a live engine.
    return new GSvgIconEngine(m_kind, m_source, m_dark);
}

QList<QSize> GSvgIconEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    return {m_renderer.defaultSize()};
}
