#ifndef EXPORTER_H
#define EXPORTER_H

#include <QList>
#include <QMetaType>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

class DomReader;
class QDomElement;
struct ExporterParameter;

// One exporter definition read from an exporter folder: how to publish for one physics engine
// and which values the user sets per project, body and fixture. Owned by the ExporterRegistry
// for the whole run and read-only once loaded; it owns its parameters.
class Exporter
{
public:
    Exporter();
    Exporter(const Exporter &) = delete;
    Exporter &operator=(const Exporter &) = delete;
    ~Exporter();

    // Reads folder/exporter.xml; throws Error naming what is wrong.
    static std::unique_ptr<Exporter> load(const QString &folder);

    QString name() const { return m_name; }
    QString displayName() const { return m_displayName; }
    QString description() const { return m_description; }
    QString version() const { return m_version; }
    QStringList aliases() const { return m_aliases; }
    QString folder() const { return m_folder; }
    QString templateName() const { return m_templateName; }
    QString fileExtension() const { return m_fileExtension; }
    QString fileSuffix() const;
    bool multiFileMode() const { return m_multiFileMode; }
    int physicsEngine() const { return m_physicsEngine; }
    QString physicsEngineName() const { return m_physicsEngineName; }
    int yAxisDirection() const { return m_yAxisDirection; }
    int originType() const { return m_originType; }
    QPointF originRel() const { return m_originRel; }
    bool anchorPointEnabled() const { return m_anchorPointEnabled; }
    QPointF anchorPointRel() const { return m_anchorPointRel; }
    int polygonOrientation() const { return m_polygonOrientation; }
    bool supportsCircles() const { return m_supportsCircles; }

    QList<ExporterParameter *> globalParameters() const { return m_globalParameters; }
    QList<ExporterParameter *> bodyParameters() const { return m_bodyParameters; }
    QList<ExporterParameter *> fixtureParameters() const { return m_fixtureParameters; }
    QList<ExporterParameter *> bitfieldParameters() const;

    QVariant globalParameterDefault(const QString &name) const;
    QVariant bodyParameterDefault(const QString &name) const;
    QVariant fixtureParameterDefault(const QString &name) const;

    QString summary() const;

private:
    static void readNames(Exporter &exporter, DomReader &reader);
    static void readYAxisDirection(Exporter &exporter, DomReader &reader);
    static void readAnchorPoint(Exporter &exporter, DomReader &reader);
    static void readOrigin(Exporter &exporter, DomReader &reader);
    static void readPhysicsEngine(Exporter &exporter, DomReader &reader);
    static void readParameterGroups(Exporter &exporter, DomReader &reader);
    static void readParameterGroup(Exporter &exporter, DomReader &reader, const QString &tag,
                                   QList<ExporterParameter *> &target);
    static std::unique_ptr<ExporterParameter> readParameter(Exporter &exporter, DomReader &reader,
                                                            const QDomElement &element);
    static void readPolygonOrientation(Exporter &exporter, DomReader &reader);

    bool m_anchorPointEnabled = true;
    int m_yAxisDirection = 1;
    int m_physicsEngine = 1;
    int m_originType = 0;
    QPointF m_anchorPointRel{0.5, 0.5};
    QPointF m_originRel{0.5, 0.5};
    QString m_folder;
    QString m_name;
    QString m_displayName;
    QString m_version;
    QString m_templateName;
    QString m_fileExtension;
    bool m_multiFileMode = false;
    QString m_physicsEngineName;
    QString m_description;
    QStringList m_aliases;
    QList<ExporterParameter *> m_globalParameters;
    QList<ExporterParameter *> m_bodyParameters;
    QList<ExporterParameter *> m_fixtureParameters;
    int m_polygonOrientation = 0;
    bool m_supportsCircles = true;

    // The definition file path, kept for the loader's messages.
    QString m_definitionPath;
};

Q_DECLARE_METATYPE(Exporter *)

// Why an exporter's file cannot be read although something is there: a named pipe or a device
// in its place would stop the program in the open call until something writes to it. Empty for
// a regular file, and for none at all (a missing file is reported where it is needed).
QString unreadableExporterFileText(const QString &path);

#endif
