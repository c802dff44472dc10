#include "mainwindow.h"

#include "elementlistmodel.h"
#include "error.h"
#include "gaction.h"
#include "gapplication.h"
#include "gtoolbar.h"
#include "missingspriteresolver.h"
#include "projectfilereader.h"
#include "projectfilewriter.h"

#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QStatusBar>

MainWindow::MainWindow(QWidget *parent)
    : GMainWindow(nullptr)
    , m_splitter(new QSplitter(this))
    , m_bodyList(new QListView(m_splitter))
{
    Q_UNUSED(parent);
    m_splitter->setObjectName(QStringLiteral("mainWindowSplitter"));
    m_bodyList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_splitter->addWidget(m_bodyList);
    setCentralContent(m_splitter, 1);
    statusBar();
    resizeAndCenter(1300, 750);
    createMenus();
    setModel(std::make_unique<ElementListModel>());
    restoreWindowSettings(QString());
}

MainWindow::~MainWindow()
{
    // The views go before the model they show.
    m_bodyList->setModel(nullptr);
}

void MainWindow::createMenus()
{
    GApplication *application = GApplication::instance();
    m_fileMenu = menuBar()->addMenu(tr("&File"));
    if (application)
        m_fileMenu->addActions(application->fileMenuActions());
    createRecentFileMenu(m_fileMenu);
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(saveAction());
    m_fileMenu->addAction(saveAsAction());
    m_fileMenu->addAction(closeAction());
    if (application && application->windowMenu())
        menuBar()->addMenu(application->windowMenu());
    m_helpMenu = menuBar()->addMenu(tr("&Help"));
    if (application)
        m_helpMenu->addActions(application->helpMenuActions());
    addApplicationActions(m_fileMenu, m_helpMenu);

    m_toolBar = std::make_unique<GToolBar>(tr("Toolbar"), this);
    if (application) {
        for (QAction *action : application->toolBarActions())
            m_toolBar->addAction(action);
    }
    m_toolBar->addAction(saveAction());
    m_toolBar->addSpacer(true);
    if (application) {
        m_toolBar->addAction(application->tutorialsAction());
        m_toolBar->addAction(application->feedbackAction());
    }
    m_toolBar->addToMainWindow(this);
}

void MainWindow::setModel(std::unique_ptr<ElementListModel> model)
{
    m_bodyList->setModel(model.get());
    m_model = std::move(model);
}

bool MainWindow::loadDocument(const QString &fileName)
{
    try {
        std::unique_ptr<ElementListModel> model = ProjectFileReader().load(fileName);
        MissingSpriteResolver resolver(this);
        model->setModified(resolver.resolve(model.get()));
        setModel(std::move(model));
        return true;
    } catch (const Error &error) {
        QMessageBox::warning(this, tr("Error"), error.text());
        return false;
    }
}

bool MainWindow::writeDocument(const QString &fileName)
{
    return ProjectFileWriter().write(fileName, m_model.get());
}

bool MainWindow::isModified() const
{
    return m_model && m_model->isModified();
}

QString MainWindow::exporterName() const
{
    return m_model ? m_model->exporterName() : QString();
}

void MainWindow::saveExtraWindowSettings(GSettings &)
{
}

void MainWindow::restoreExtraWindowSettings(GSettings &)
{
}
