#ifndef SIDEBAR_H
#define SIDEBAR_H

#include "gsidebar.h"

class ExportSettings;
class GenericSettingsField;
class ImageDetails;

// The right-hand column of a document window: the exporter choice, the global, body and fixture
// parameters and the image details in fixed boxes. It only builds them; the window feeds them.
class SideBar : public GSideBar
{
    Q_OBJECT

public:
    explicit SideBar(QWidget *mainWindow);

    ExportSettings *exportSettings() const { return m_exportSettings; }
    GenericSettingsField *globalParameters() const { return m_globalParameters; }
    ImageDetails *imageDetails() const { return m_imageDetails; }
    GenericSettingsField *bodyParameters() const { return m_bodyParameters; }
    GenericSettingsField *fixtureParameters() const { return m_fixtureParameters; }

private:
    ExportSettings *m_exportSettings = nullptr;
    GenericSettingsField *m_globalParameters = nullptr;
    GenericSettingsField *m_fixtureParameters = nullptr;
    GenericSettingsField *m_bodyParameters = nullptr;
    ImageDetails *m_imageDetails = nullptr;
};

#endif
