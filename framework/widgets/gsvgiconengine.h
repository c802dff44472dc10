#ifndef GSVGICONENGINE_H
#define GSVGICONENGINE_H

#include <QByteArray>
#include <QIconEngine>
#include <QObject>
#include <QSvgRenderer>

// Icon engine over one SVG file of the icon catalogue that follows the light or dark scheme and
// the application's accent colour; owned by the QIcon that wraps it. Recolouring and parsing
// happen on construction and on scheme or accent changes, never per paint.
class GSvgIconEngine : public QIconEngine, public QObject
{
public:
    enum Kind { AsStored = 0, DarkVariant = 1, Recolored = 2 };

    explicit GSvgIconEngine(const QString &fileName);
    ~GSvgIconEngine() override;

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;

    // Stores the accent colour that replaces the accent source colour in light mode and reloads
    // every live engine.
    static void setAccentColor(const char *colour);
    static QByteArray accentColor();

    void reload();
    void recolor();

    Kind kind() const { return m_kind; }

    // The source rewritten for a scheme: the colour substitution on its own.
    static QByteArray recolored(const QByteArray &source, bool dark, const QByteArray &accent);

private:
    GSvgIconEngine(Kind kind, const QByteArray &source, const QByteArray &dark);
    void load(const QByteArray &text);
    void registerEngine();

    Kind m_kind = Recolored;
    QByteArray m_source;
    QByteArray m_dark;
    QSvgRenderer m_renderer;
};

extern const char *const iconAccentSourceColor;

#endif
