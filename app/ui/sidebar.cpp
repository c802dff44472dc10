/*
 * Builds the column's five boxes once, in the constructor, and keeps a pointer to the settings
 * widget made for each, which the window then reaches through the getters.
 */
#include "sidebar.h"

#include "exportsettings.h"
#include "genericsettingsfield.h"
#include "gsidebarbox.h"
#include "imagedetails.h"
#include "stylesheets.h"
#include "theme.h"

SideBar::SideBar(QWidget *mainWindow)
    : GSideBar(mainWindow, false)
{
    setDynamicStyleSheet(this, borderlessScrollAreaStyleSheet);

    const auto addBox = [this](const QString &title, int style) {
        auto *box = new GSideBarBox(title, this, style);
        // Qualified because the plain name here means the lambda itself, which cannot be used
        // inside its own initializer.
        GSideBar::addBox(box);
        return box;
    };

    // The variable is reused for each box, so a box must be finished before the next addBox.
    GSideBarBox *box = addBox(tr("Exporter"), 0);
    m_exportSettings = new ExportSettings(box);
    box->setContent(m_exportSettings);
    box->setExpandable(false);

    box = addBox(tr("Global"), 1);
    m_globalParameters = new GenericSettingsField(box);
    box->setExpandable(false);

    box = addBox(tr("Image"), 1);
    m_imageDetails = new ImageDetails(box);
    box->setContent(m_imageDetails);
    box->setExpandable(false);

    box = addBox(tr("Body"), 1);
    m_bodyParameters = new GenericSettingsField(box);
    box->setExpandable(false);

    box = addBox(tr("Fixture"), 1);
    m_fixtureParameters = new GenericSettingsField(box);
    box->setExpandable(false);

    addStretch();
}
