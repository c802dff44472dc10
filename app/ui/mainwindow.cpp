#include "mainwindow.h"

#include "applicationdialogs.h"
#include "element.h"
#include "elementlist.h"
#include "elementlistmodel.h"
#include "error.h"
#include "exporter.h"
#include "exportsettings.h"
#include "filelook.h"
#include "fixture.h"
#include "fixtureeditorscene.h"
#include "gaction.h"
#include "gapplication.h"
#include "genericsettingsfield.h"
#include "gfiledialog.h"
#include "globalsettings.h"
#include "gtoolbar.h"
#include "imagedetails.h"
#include "metrics.h"
#include "missingspriteresolver.h"
#include "projectfilereader.h"
#include "projectfilewriter.h"
#include "publishjob.h"
#include "publishwindowside.h"
#include "shapeeditor.h"
#include "sidebar.h"
#include "stylesheets.h"
#include "svgicon.h"
#include "theme.h"
#include "widgethelpers.h"
#include "zoomwidget.h"

#include <QCloseEvent>
#include <QScopeGuard>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSplitter>
#include <QStatusBar>

namespace {

void showMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    execOwned(new QMessageBox(icon, title, text, QMessageBox::Ok, parent));
}

MainWindow::ErrorReporter &errorReporter()
{
    static MainWindow::ErrorReporter reporter;
    return reporter;
}

void reportError(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    if (errorReporter())
        errorReporter()(parent, title, text);
    else
        showMessageBox(parent, icon, title, text);
}

QString choosePublishFile(QWidget *parent, const QString &caption, const QString &start,
                          const QString &suffix, const QString &description)
{
    GFileFilterSpec types;
    types.addType(suffix, description);
    // The window asks before replacing, once the exporter's suffix is on the name.
    return GFileDialog::getSaveFileName(parent, caption, start, types, false, false,
                                        QFileDialog::DontConfirmOverwrite);
}

bool confirmReplace(QWidget *parent, const QString &path)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QCoreApplication::translate("MainWindow", "Publish file"),
                                QCoreApplication::translate("MainWindow", "%1 already exists.\nDo you want to replace it?")
                                    .arg(QDir::toNativeSeparators(path)),
                                QMessageBox::Yes | QMessageBox::No, parent);
    box->setDefaultButton(QMessageBox::No);
    return execOwned(box) == QMessageBox::Yes;
}

// The name with the exporter's suffix in place of its own last one: a name chosen for another
// exporter keeps its base name.
QString withSuffix(const QString &name, const QString &suffix)
{
    if (name.isEmpty() || name.endsWith(suffix))
        return name;
    const QString ownSuffix = QFileInfo(name).suffix();
    const QString base = ownSuffix.isEmpty() ? name : name.chopped(ownSuffix.size() + 1);
    return base + suffix;
}

QString choosePublishFolder(QWidget *parent, const QString &caption, const QString &start)
{
    return GFileDialog::getExistingDirectory(parent, caption, start, QFileDialog::ShowDirsOnly);
}

// Progress of opening a project, shown only once the work has taken long enough to notice;
// the window takes no input meanwhile.
class WorkProgress
{
public:
    WorkProgress(QWidget *window, const QString &label)
        : m_dialog(label, QString(), 0, 0, window)
    {
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setCancelButton(nullptr);
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        m_dialog.setMinimumDuration(400);
        m_dialog.setValue(0);
    }

    void report(int done, int total)
    {
        if (m_dialog.maximum() != total)
            m_dialog.setMaximum(total);
        m_dialog.setValue(done);
    }

private:
    QProgressDialog m_dialog;
};

} // namespace

MainWindow::MainWindow()
    : GMainWindow(nullptr)
    , m_choosePublishFile(choosePublishFile)
    , m_choosePublishFolder(choosePublishFolder)
    , m_confirmReplace(confirmReplace)
{
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("mainWindowSplitter"));
    m_splitter->setChildrenCollapsible(false);
    setDynamicStyleSheet(m_splitter, splitterStyleSheet);
    setCentralContent(m_splitter, 1);

    m_bodyList = new ElementList(this);
    m_shapeEditor = new ShapeEditor(this);
    m_sideBar = new SideBar(this);
    m_splitter->addWidget(m_bodyList);
    m_splitter->addWidget(m_shapeEditor);
    m_splitter->addWidget(m_sideBar);
    // The editor takes the width the window gains; the lists keep theirs.
    m_splitter->setStretchFactor(1, 1);

    m_shapeEditor->setElement(nullptr);
    m_sideBar->imageDetails()->setElement(nullptr);
    m_sideBar->fixtureParameters()->setGenericDataProvider(nullptr);
    m_sideBar->bodyParameters()->setGenericDataProvider(nullptr);

    connect(m_bodyList, &ElementList::didSelectElement, this, &MainWindow::elementChanged);
    connect(m_shapeEditor, &ShapeEditor::sceneChanged, this, &MainWindow::sceneChanged);
    ExportSettings *exportSettings = m_sideBar->exportSettings();
    connect(exportSettings, &ExportSettings::exporterChanged, m_sideBar->imageDetails(),
            &ImageDetails::exporterChanged);
    connect(exportSettings, &ExportSettings::exporterChanged, m_shapeEditor, &ShapeEditor::exporterChanged);
    connect(exportSettings, &ExportSettings::exporterChanged, this, &MainWindow::exporterChanged);

    resizeAndCenter(1300, 750);

    m_zoomWidget = new ZoomWidget(this, false);
    m_zoomWidget->addActionsTo(this);
    statusBar()->addPermanentWidget(m_zoomWidget, 0);
    setDynamicStyleSheet(m_zoomWidget, [] { return QString(); }, true);
    m_shapeEditor->setZoomWidget(m_zoomWidget);
    setDynamicStyleSheet(statusBar(), statusBarStyleSheet);

    createActions();
    createMenus();
    createToolBar();

    setModel(new ElementListModel);
    restoreWindowSettings(QString());
}

MainWindow::~MainWindow()
{
    // Their ends wait for nothing: what a publish still writes ends on its own threads.
    m_publishing.reset();
    m_publishesEnding.clear();
    // The panels hold plain pointers into the project: they go first, the project after them.
    const QList<QWidget *> children = findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *child : children)
        delete child;
    m_model.reset();
}

void MainWindow::createActions()
{
    m_publishAction = new GAction(svgIcon(QStringLiteral(":tov_icons/toolbar/publish-document.svg")),
                                  tr("&Publish"), this);
    m_publishAction->setStatusTip(tr("Publish shapes"));
    m_publishAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(m_publishAction, &QAction::triggered, this, &MainWindow::publish);

    m_publishAsAction = new GAction(svgIcon(QStringLiteral(":tov_icons/toolbar/publish-document.svg")),
                                    tr("Publish As"), this);
    m_publishAsAction->setStatusTip(tr("Publish shapes"));
    m_publishAsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    connect(m_publishAsAction, &QAction::triggered, this, &MainWindow::publishAs);

    m_addSpritesAction = new GAction(svgIcon(QStringLiteral(":tov_icons/toolbar/add-sprite.svg")),
                                     tr("Add sprites"), this);
    m_addSpritesAction->setStatusTip(tr("Add a new sprite"));
    connect(m_addSpritesAction, &QAction::triggered, m_bodyList, &ElementList::openSprite);

    m_removeSpriteAction = new GAction(svgIcon(QStringLiteral(":tov_icons/toolbar/remove-sprite.svg")),
                                       tr("Remove sprite"), this);
    m_removeSpriteAction->setStatusTip(tr("Remove selected sprites"));
    connect(m_removeSpriteAction, &QAction::triggered, this, [this] {
        commitPendingEdits();
        m_bodyList->deleteSprite();
    });

    m_cloneSpriteAction = new GAction(svgIcon(QStringLiteral(":tov_icons/toolbar/clone-sprite.svg")),
                                      tr("Clone sprite"), this);
    m_cloneSpriteAction->setStatusTip(tr("Duplicate selected sprites"));
    connect(m_cloneSpriteAction, &QAction::triggered, this, [this] {
        commitPendingEdits();
        m_bodyList->cloneSprite();
    });

    // The shortcuts work wherever the focus is inside the window.
    addAction(m_publishAction);
    addAction(m_publishAsAction);
}

void MainWindow::createMenus()
{
    GApplication *application = GApplication::instance();
    m_fileMenu = menuBar()->addMenu(tr("&File"));
    if (application)
        m_fileMenu->addActions(application->fileMenuActions());
    createRecentFileMenu(m_fileMenu);
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(closeAction());
    m_fileMenu->addAction(saveAction());
    m_fileMenu->addAction(saveAsAction());
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(m_publishAction);
    m_fileMenu->addAction(m_publishAsAction);
    m_fileMenu->addSeparator();

    menuBar()->addSeparator();

    m_editMenu = menuBar()->addMenu(tr("&Edit"));
    m_editMenu->addAction(m_addSpritesAction);
    // Opening a menu leaves a field's typing unfinished; Undo then takes back the typed value.
    connect(m_editMenu, &QMenu::aboutToShow, this, &MainWindow::commitPendingEdits);

    m_viewMenu = menuBar()->addMenu(tr("&View"));
    m_zoomWidget->addActionsTo(m_viewMenu);

    if (application && application->windowMenu())
        menuBar()->addMenu(application->windowMenu());

    m_helpMenu = menuBar()->addMenu(tr("&Help"));
    if (application)
        m_helpMenu->addActions(application->helpMenuActions());
    addApplicationActions(m_fileMenu, m_helpMenu);
}

void MainWindow::createToolBar()
{
    GApplication *application = GApplication::instance();
    m_toolBar = std::make_unique<GToolBar>(tr("Toolbar"), this);
    if (application) {
        for (QAction *action : application->toolBarActions())
            m_toolBar->addAction(action);
    }
    m_toolBar->addAction(saveAction());
    m_toolBar->addSpacer(false);
    m_toolBar->addAction(m_addSpritesAction);
    m_toolBar->addAction(m_removeSpriteAction);
    m_toolBar->addAction(m_cloneSpriteAction);
    m_toolBar->addSpacer(false);
    m_toolBar->addAction(m_publishAction);
    m_toolBar->addSpacer(true);
    if (application) {
        m_toolBar->addAction(application->tutorialsAction());
        m_toolBar->addAction(application->feedbackAction());
    }
    m_toolBar->addToMainWindow(this);
}

void MainWindow::setModel(ElementListModel *m)
{
    // A publish reads the project it was started for.
    cancelPublishing();
    std::unique_ptr<ElementListModel> previous = std::move(m_model);
    m_model.reset(m);
    ++m_changes;
    m_lastPublishFailed = false;
    m_failedPublishName.clear();

    m_sideBar->exportSettings()->setModel(m);
    m_bodyList->setModel(m);
    m_sideBar->globalParameters()->setGenericDataProvider(m);
    if (m) {
        m_editMenu->addAction(m->createUndoAction());
        QAction *redo = m->createRedoAction();
        redo->setShortcuts(GAction::keysWith(QKeySequence::Redo, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)));
        m_editMenu->addAction(redo);
        connect(m, &ElementListModel::modifiedChanged, this, &MainWindow::updateModifiedMarker);
        connect(m->undoStack(), &QUndoStack::indexChanged, this, [this] { ++m_changes; });
        connect(m, &ElementListModel::redisplayElement, m_bodyList, &ElementList::scheduleRedisplay);
        // The Global box shows the project's values after an undo or redo too, as the Body and
        // Fixture boxes do; the Fixture box reloads the bit names the project keeps.
        connect(m, &ElementListModel::globalValueChanged, m_sideBar->globalParameters(),
                &GenericSettingsField::refreshData);
        connect(m, &ElementListModel::globalValueChanged, m_sideBar->fixtureParameters(),
                &GenericSettingsField::refreshData);
        connect(m, &ElementListModel::spritesSkipped, this, &MainWindow::reportSkippedSprites);
        connect(m, &ElementListModel::pathDoesNotAnswer, this, &GMainWindow::tellSilence);
    }
    // The old project's undo and redo actions leave the Edit menu with it.
    previous.reset();
    updateModifiedMarker();
}

void MainWindow::reportSkippedSprites(const QStringList &lines)
{
    reportError(this, QMessageBox::Warning, tr("Sprites not added"),
                tr("These files were not added because they cannot be read as images:") + QStringLiteral("\n\n")
                    + lines.join(QLatin1Char('\n')));
}

void MainWindow::elementChanged(Element *e)
{
    m_currentElement = e;
    showElement(e);
}

void MainWindow::showElement(Element *e)
{
    if (!e)
        m_sideBar->fixtureParameters()->setGenericDataProvider(nullptr);
    m_sideBar->bodyParameters()->setGenericDataProvider(e);
    m_shapeEditor->setElement(e);
    m_sideBar->imageDetails()->setElement(e);
}

void MainWindow::exporterChanged(Exporter *exporter)
{
    m_currentExporter = exporter;
    ElementListModel *model = m_model.get();
    const QList<ExporterParameter *> none;
    GenericSettingsField *global = m_sideBar->globalParameters();
    global->setParameters(exporter ? exporter->globalParameters() : none, model);
    global->setGenericDataProvider(model);
    m_sideBar->bodyParameters()->setParameters(exporter ? exporter->bodyParameters() : none, model);
    GenericSettingsField *fixtures = m_sideBar->fixtureParameters();
    fixtures->setParameters(exporter ? exporter->fixtureParameters() : none, model);
    fixtures->setGenericDataProvider(m_currentFixture);

    showElement(m_currentElement);

    if (exporter) {
        GlobalSettings settings;
        settings.setValue(QStringLiteral("lastExporter"), exporter->name());
    }
    chainTabOrder({m_sideBar->exportSettings(), global, m_sideBar->imageDetails(),
                   m_sideBar->bodyParameters(), fixtures});
    m_sideBar->update();
}

void MainWindow::sceneChanged(FixtureEditorScene *scene)
{
    if (scene)
        connect(scene, &FixtureEditorScene::currentFixtureChanged, this, &MainWindow::updateParameters);
}

void MainWindow::updateParameters(Fixture *f)
{
    m_currentFixture = f;
    m_sideBar->fixtureParameters()->setGenericDataProvider(f);
}

QString MainWindow::exporterName() const
{
    return m_model ? m_model->exporterName() : QString();
}

bool MainWindow::loadDocument(const QString &fileName)
{
    try {
        // Held here until the window takes it: a failure on the way frees it and leaves the
        // window's own project as it was.
        std::unique_ptr<ElementListModel> loaded;
        {
            WorkProgress progress(this, tr("Opening project..."));
            ProjectFileReader reader;
            reader.setProgress([&progress](int done, int total) { progress.report(done, total); });
            loaded = reader.load(fileName);
        }
        MissingSpriteResolver(this, ApplicationDialogs::missingSpriteChoosers()).resolve(loaded.get());
        setModel(loaded.release());
        return true;
    } catch (const Error &error) {
        reportError(nullptr, QMessageBox::Warning, QStringLiteral("Error"), error.text());
        return false;
    }
}

bool MainWindow::writeDocument(const QString &fileName)
{
    ProjectFileWriter writer;
    if (writer.write(fileName, m_model.get())) {
        // Earlier content that a killed save left stays where the user can find it.
        if (!writer.backupsText().isEmpty())
            reportError(this, QMessageBox::Warning, tr("Earlier content kept"), writer.backupsText());
        return true;
    }
    // The frame shows the text of an Error as the reason of "Save failed".
    throw Error(writer.failureText());
}

bool MainWindow::isModified() const
{
    return m_model && m_model->isModified();
}

void MainWindow::commitPendingEdits()
{
    m_bodyList->commitPendingEdit();
    m_shapeEditor->commitPendingEdit();
    m_sideBar->imageDetails()->commitPendingEdit();
}

void MainWindow::saveExtraWindowSettings(GSettings &)
{
}

void MainWindow::restoreExtraWindowSettings(GSettings &)
{
}

void MainWindow::aboutToClose()
{
    cancelPublishing();
    GMainWindow::aboutToClose();
}

bool MainWindow::closeWaits()
{
    if (!isWritingFiles())
        return false;
    m_closeWhenWritten = true;
    statusBar()->showMessage(tr("Waiting for the files to be written ..."));
    return true;
}

quint64 MainWindow::changeCount() const
{
    return m_changes;
}

bool MainWindow::isWritingFiles() const
{
    return m_publishing || !m_publishesEnding.empty();
}

void MainWindow::setErrorReporter(const ErrorReporter &reporter)
{
    errorReporter() = reporter;
}

bool MainWindow::publishWaits()
{
    // The files of a close or of a late Cancel are still being written: the window says so
    // each time, until it tells their end.
    if (m_closeWhenWritten) {
        statusBar()->showMessage(tr("Waiting for the files to be written ..."));
        return true;
    }
    if (m_publishing && m_publishing->isWriting()) {
        statusBar()->showMessage(tr("The files are still being written ..."));
        return true;
    }
    // A publish that starts shows its progress; a look at its folder answers soon.
    return m_publishing || m_look;
}

void MainWindow::publish()
{
    if (publishWaits())
        return;
    commitPendingEdits();
    publishProjectFile(m_model->exportFileName(), true);
}

void MainWindow::publishProjectFile(const QString &exportFileName, bool mayAsk)
{
    Exporter *projectExporter = m_model->exporter();
    Metrics::track(QStringLiteral("vk publish"),
                   {{QStringLiteral("exporter"), projectExporter ? projectExporter->name() : QString()},
                    {QStringLiteral("number of sprites"), m_model->rowCount()}});

    // Without an exporter there is nothing to ask for: the publisher names what is missing.
    if (m_currentExporter && mayAsk) {
        if (exportFileName.isEmpty() || m_lastPublishFailed
            || (!m_currentExporter->multiFileMode() && !exportFileName.endsWith(m_currentExporter->fileSuffix()))) {
            choosePublishName(QString());
            return;
        }
        if (m_currentExporter->multiFileMode()) {
            // Whether the folder is there, the system tells off this thread.
            auto isFolder = std::make_shared<bool>(false);
            look([exportFileName, isFolder](FileLook::Looker &looker) { *isFolder = looker.isDir(exportFileName); },
                 [this, exportFileName, isFolder] {
                     if (*isFolder)
                         startPublishing(exportFileName, false);
                     else
                         choosePublishName(QString());
                 },
                 [this](const QString &path) {
                     tellNoAnswer(path);
                     choosePublishName(path);
                 });
            return;
        }
    }
    startPublishing(exportFileName, !mayAsk);
}

void MainWindow::look(std::function<void(FileLook::Looker &)> question, std::function<void()> answered,
                      std::function<void(const QString &)> unanswered)
{
    m_look = FileLook::ask(this, std::move(question),
                           [this, answered = std::move(answered)] {
                               m_look = nullptr;
                               answered();
                           },
                           [this, unanswered = std::move(unanswered)](const QString &path) {
                               m_look = nullptr;
                               unanswered(path);
                           });
}

void MainWindow::tellNoAnswer(const QString &path)
{
    statusBar()->showMessage(tr("\"%1\" does not answer.").arg(QDir::toNativeSeparators(path)), 10000);
}

void MainWindow::startPublishing(const QString &exportFileName, bool takeName)
{
    Exporter *exporter = m_model->exporter();
    m_publishing = std::make_unique<PublishWindowSide>(this, exportFileName, *m_model, documentName(),
                                                       exporter ? exporter->templateName() : QString());
    m_publishTakesName = takeName;
    connect(m_publishing.get(), &PublishWindowSide::finished, this, &MainWindow::publishingFinished);
    connect(m_publishing.get(), &PublishWindowSide::cancelRequested, this, &MainWindow::cancelPublishing);
    m_publishing->start();
}

void MainWindow::cancelPublishing()
{
    // A look at the folder of a publish not yet started: its answer is dropped.
    delete m_look.data();
    if (!m_publishing)
        return;
    // Its end stops its dialog, its delay and its renderer, and waits for nothing. A name
    // chosen for a publish the user ended is not taken, even when the files get written.
    m_publishTakesName = false;
    m_publishing->cancel();
    if (m_publishing->isWriting()) {
        statusBar()->showMessage(tr("The files are still being written ..."));
        return;
    }
    statusBar()->showMessage(tr("Publish cancelled: no file was changed"), 3000);
    keepUntilEnded(std::move(m_publishing));
}

void MainWindow::keepUntilEnded(std::unique_ptr<PublishWindowSide> publish)
{
    if (publish->hasEnded()) {
        closeIfDone();
        return;
    }
    PublishWindowSide *ending = publish.get();
    connect(ending, &PublishWindowSide::ended, this, [this, ending] {
        for (auto it = m_publishesEnding.begin(); it != m_publishesEnding.end(); ++it) {
            if (it->get() == ending) {
                // Its own signal is on the stack.
                it->release()->deleteLater();
                m_publishesEnding.erase(it);
                break;
            }
        }
        closeIfDone();
    });
    m_publishesEnding.push_back(std::move(publish));
}

void MainWindow::closeIfDone()
{
    if (!m_closeWhenWritten || isWritingFiles())
        return;
    // The close asks again when the project changed meanwhile, and the user may keep the window.
    m_closeWhenWritten = false;
    statusBar()->clearMessage();
    close();
}

void MainWindow::publishingFinished()
{
    if (!m_publishing || sender() != m_publishing.get())
        return;
    // Everything this publish shows from here on goes with done; the window may publish again.
    std::unique_ptr<PublishWindowSide> done = std::move(m_publishing);
    const auto kept = qScopeGuard([this, &done] { keepUntilEnded(std::move(done)); });
    done->endProgress();
    // What a late Cancel said is over.
    if (!m_closeWhenWritten)
        statusBar()->clearMessage();
    if (const std::exception_ptr failure = done->failure()) {
        // An exporter's folder that does not answer is told as the export folder's is; nothing
        // was written, and the next publish looks again.
        if (!done->silentFolder().isEmpty()) {
            tellNoAnswer(done->silentFolder());
            return;
        }
        m_lastPublishFailed = true;
        m_failedPublishName = done->exportFileName();
        QString text;
        try {
            std::rethrow_exception(failure);
        } catch (const Error &error) {
            text = error.text();
        } catch (const std::exception &error) {
            text = QString::fromLocal8Bit(error.what());
        }
        // Also before a window that waited for these files closes: a failed write is never silent.
        done->tell(QMessageBox::Critical, tr("Publish failed"), text, errorReporter());
        return;
    }
    // A window that waited for these files to close says nothing more.
    if (m_closeWhenWritten)
        return;
    m_lastPublishFailed = false;
    m_failedPublishName.clear();
    statusBar()->showMessage(tr("Data written to \"%1\"").arg(done->exportFileName()), 3000);
    // The name was chosen in Publish As: the project and the remembered name take it now that
    // the files are written.
    if (m_publishTakesName) {
        m_model->setExportFileName(done->exportFileName());
        GlobalSettings().setValue(QStringLiteral("lastExportFileName"), done->exportFileName());
    }
    // The files are written; the box tells which fixtures miss parts of their collision shape,
    // and where earlier content that a killed write of them left is kept.
    const QStringList said = done->warnings() + done->notes();
    if (!said.isEmpty())
        done->tell(QMessageBox::Warning, tr("Published with warnings"), said.join(QLatin1Char('\n')), errorReporter());
}

// The name that failed last; else the project's own export name; else, for a saved project, its
// own folder and base name, so that another project's file is never offered; only an unsaved
// project starts at the name chosen last in any window. A folder chooser is never handed a file
// name, a file chooser only one with the current exporter's suffix. Nothing below silent, a
// folder that did not answer, is offered or asked about; isDir asks the system.
QString MainWindow::publishStartName(const PublishStartFacts &facts, const std::function<bool(const QString &)> &isDir)
{
    const bool multiFile = facts.multiFile;
    const QString &suffix = facts.suffix;
    const auto offered = [multiFile, &suffix](const QString &name) { return multiFile ? name : withSuffix(name, suffix); };
    const auto usable = [&facts](const QString &name) { return !name.isEmpty() && !isBelow(name, facts.silent); };
    const QString &stored = facts.stored;
    if (usable(stored) && (multiFile ? isDir(stored) : !isDir(stored)))
        return offered(stored);

    if (usable(facts.project)) {
        const QFileInfo projectInfo(facts.project);
        if (multiFile)
            return projectInfo.absolutePath();
        return projectInfo.absoluteDir().filePath(projectInfo.completeBaseName() + suffix);
    }

    QString start = facts.remembered.isEmpty() ? stored : facts.remembered;
    if (!usable(start))
        return QString();
    if (multiFile && !isDir(start))
        return QFileInfo(start).absolutePath();
    return offered(start);
}

// The chooser looks at its start on this thread, so the start is one that has answered just now.
QString MainWindow::chooserFolder(const QString &start, bool multiFile, const std::function<bool(const QString &)> &isDir)
{
    if (start.isEmpty())
        return QDir::currentPath();
    if (multiFile && isDir(start))
        return start;
    return QFileInfo(start).absolutePath();
}

bool MainWindow::isBelow(const QString &path, const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QString inside = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString outer = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    return inside == outer || inside.startsWith(outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/'));
}

void MainWindow::publishAs()
{
    if (publishWaits())
        return;
    commitPendingEdits();
    if (!m_currentExporter) {
        publish();
        return;
    }
    choosePublishName(QString());
}

void MainWindow::choosePublishName(const QString &silent)
{
    if (!m_currentExporter)
        return;
    PublishStartFacts facts;
    facts.multiFile = m_currentExporter->multiFileMode();
    facts.suffix = m_currentExporter->fileSuffix();
    facts.stored = m_lastPublishFailed && !m_failedPublishName.isEmpty() ? m_failedPublishName : m_model->exportFileName();
    facts.project = currentFile();
    GlobalSettings settings;
    facts.remembered =
        settings.value(QStringLiteral("lastExportFileName"), settings.value(QStringLiteral("lastExportName"))).toString();
    facts.silent = silent;
    auto start = std::make_shared<QString>();
    look([facts, start](FileLook::Looker &looker) {
             const auto isDir = [&looker](const QString &path) { return looker.isDir(path); };
             *start = publishStartName(facts, isDir);
             looker.isDir(chooserFolder(*start, facts.multiFile, isDir));
         },
         [this, start] { askPublishName(*start); },
         [this, silent](const QString &path) {
             tellNoAnswer(path);
             // Once more, away from what did not answer; a second silence ends it.
             if (silent.isEmpty())
                 choosePublishName(path);
         });
}

void MainWindow::askPublishName(const QString &start)
{
    // The exporter may have changed while the folder was looked at.
    if (!m_currentExporter)
        return;
    const QString caption = tr("Publish file");
    if (m_currentExporter->multiFileMode()) {
        publishChosen(m_choosePublishFolder(this, caption, start));
        return;
    }
    const QString suffix = m_currentExporter->fileSuffix();
    QString chosen = m_choosePublishFile(this, caption, start, suffix, m_currentExporter->displayName());
    if (chosen.isEmpty())
        return;
    if (!chosen.endsWith(suffix))
        chosen += suffix;
    auto exists = std::make_shared<bool>(false);
    look([chosen, exists](FileLook::Looker &looker) { *exists = looker.exists(chosen); },
         [this, chosen, exists] {
             if (!*exists || m_confirmReplace(this, chosen))
                 publishChosen(chosen);
             else
                 askPublishName(chosen);
         },
         [this](const QString &path) { tellNoAnswer(path); });
}

void MainWindow::publishChosen(const QString &chosen)
{
    if (chosen.isEmpty())
        return;
    m_lastPublishFailed = false;
    // The name was just chosen for this exporter: publishing goes ahead with it even where the
    // folder does not exist yet, instead of asking again. The project and the remembered name
    // take it once the files are written; a failed publish leaves the project as it was.
    publishProjectFile(chosen, false);
}
