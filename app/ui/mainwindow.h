#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "filelook.h"
#include "gmainwindow.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class Element;
class ElementList;
class ElementListModel;
class Exporter;
class Fixture;
class FixtureEditorScene;
class GAction;
class GToolBar;
class PublishWindowSide;
class QMenu;
class QSplitter;
class ShapeEditor;
class SideBar;
class ZoomWidget;

// The application's document window: one project, shown in the body list, the shape editor and
// the side bar, with the window's menus, tool bar and the publish commands. The window owns the
// project and keeps the panels pointed at its current body, fixture and exporter.
class MainWindow : public GMainWindow
{
    Q_OBJECT

public:
    // The choosers of "Publish As"; empty on cancel. Tests replace them.
    using PublishFileChooser = std::function<QString(QWidget *parent, const QString &caption,
                                                     const QString &start, const QString &suffix,
                                                     const QString &description)>;
    using PublishFolderChooser = std::function<QString(QWidget *parent, const QString &caption,
                                                       const QString &start)>;
    // Asked before "Publish As" replaces an existing file; true replaces it. Tests replace it.
    using ReplaceConfirmer = std::function<bool(QWidget *parent, const QString &path)>;
    // Shows a failure to the user; tests replace it so that no box blocks them.
    using ErrorReporter = std::function<void(QWidget *parent, const QString &title, const QString &text)>;

    Q_INVOKABLE MainWindow();
    ~MainWindow() override;

    QString exporterName() const override;
    bool loadDocument(const QString &fileName) override;
    bool writeDocument(const QString &fileName) override;
    bool isModified() const override;
    void commitPendingEdits() override;

    ElementListModel *model() const { return m_model.get(); }
    // A publish is under way: its progress shows and it ends later.
    bool isPublishing() const { return m_publishing != nullptr; }
    // The system is being asked about the files of a publish that has not started yet.
    bool isLookingAtFiles() const { return !m_look.isNull(); }
    // A thread of a publish of this window still writes, stages or removes what it staged.
    bool isWritingFiles() const;
    Exporter *currentExporter() const { return m_currentExporter; }
    Element *currentElement() const { return m_currentElement; }
    Fixture *currentFixture() const { return m_currentFixture; }

    ElementList *bodyList() const { return m_bodyList; }
    SideBar *sideBar() const { return m_sideBar; }
    ShapeEditor *shapeEditor() const { return m_shapeEditor; }
    ZoomWidget *zoomWidget() const { return m_zoomWidget; }
    QMenu *editMenu() const { return m_editMenu; }
    GAction *publishAction() const { return m_publishAction; }
    GAction *publishAsAction() const { return m_publishAsAction; }
    GAction *addSpritesAction() const { return m_addSpritesAction; }
    GAction *removeSpriteAction() const { return m_removeSpriteAction; }
    GAction *cloneSpriteAction() const { return m_cloneSpriteAction; }

    void setPublishFileChooser(const PublishFileChooser &chooser) { m_choosePublishFile = chooser; }
    void setPublishFolderChooser(const PublishFolderChooser &chooser) { m_choosePublishFolder = chooser; }
    void setReplaceConfirmer(const ReplaceConfirmer &confirmer) { m_confirmReplace = confirmer; }
    static void setErrorReporter(const ErrorReporter &reporter);

public slots:
    void sceneChanged(FixtureEditorScene *scene);
    void exporterChanged(Exporter *exporter);
    void elementChanged(Element *e);
    void updateParameters(Fixture *f);
    void setModel(ElementListModel *m);
    void publishAs();
    void publish();

protected:
    void saveExtraWindowSettings(GSettings &settings) override;
    void restoreExtraWindowSettings(GSettings &settings) override;
    void aboutToClose() override;
    bool closeWaits() override;
    quint64 changeCount() const override;

private:
    void createActions();
    void createMenus();
    void createToolBar();
    void showElement(Element *e);
    // mayAsk: an unusable export file name opens Publish As instead of being published;
    // otherwise the name was chosen in Publish As, and the project takes it once the files are
    // written.
    void publishProjectFile(const QString &exportFileName, bool mayAsk);
    // True when a publish cannot start now; the window says why where the user would wonder.
    bool publishWaits();
    // Asks the system about the publish's files off this thread (FileLook); one look at a time.
    void look(std::function<void(FileLook::Looker &)> question, std::function<void()> answered,
              std::function<void(const QString &path)> unanswered);
    void tellNoAnswer(const QString &path);
    // Publish As once the start is known, looked for away from silent, a path that did not answer.
    void choosePublishName(const QString &silent);
    void askPublishName(const QString &start);
    void publishChosen(const QString &chosen);
    void startPublishing(const QString &exportFileName, bool takeName);
    void publishingFinished();
    // Ends the publish under way, if any, at once. Once its files are being written the write goes
    // on, and its end says what the files hold; otherwise nothing is written, which the status
    // bar says.
    void cancelPublishing();
    // Keeps a publish that has been told until its threads have ended.
    void keepUntilEnded(std::unique_ptr<PublishWindowSide> publish);
    void closeIfDone();
    // What the start of Publish As is made of, gathered on the window's thread.
    struct PublishStartFacts
    {
        bool multiFile = false;
        QString suffix;
        QString stored;     // the name that failed last, else the project's export file name
        QString project;    // the project's file
        QString remembered; // the name chosen last in any window
        QString silent;     // a folder that did not answer
    };
    static QString publishStartName(const PublishStartFacts &facts, const std::function<bool(const QString &)> &isDir);
    static QString chooserFolder(const QString &start, bool multiFile, const std::function<bool(const QString &)> &isDir);
    static bool isBelow(const QString &path, const QString &folder);
    void reportSkippedSprites(const QStringList &lines);

    std::unique_ptr<ElementListModel> m_model;
    Fixture *m_currentFixture = nullptr;
    Element *m_currentElement = nullptr;
    Exporter *m_currentExporter = nullptr;

    GAction *m_publishAction = nullptr;
    GAction *m_publishAsAction = nullptr;
    GAction *m_addSpritesAction = nullptr;
    GAction *m_removeSpriteAction = nullptr;
    GAction *m_cloneSpriteAction = nullptr;

    QMenu *m_fileMenu = nullptr;
    QMenu *m_editMenu = nullptr;
    QMenu *m_helpMenu = nullptr;
    QMenu *m_viewMenu = nullptr;
    std::unique_ptr<GToolBar> m_toolBar;

    QSplitter *m_splitter = nullptr;
    ElementList *m_bodyList = nullptr;
    SideBar *m_sideBar = nullptr;
    ShapeEditor *m_shapeEditor = nullptr;
    ZoomWidget *m_zoomWidget = nullptr;

    PublishFileChooser m_choosePublishFile;
    PublishFolderChooser m_choosePublishFolder;
    ReplaceConfirmer m_confirmReplace;
    // The publish under way: its job, dialog, delay and boxes end with it.
    std::unique_ptr<PublishWindowSide> m_publishing;
    // Publishes that have been told, whose threads still write or remove what they staged.
    std::vector<std::unique_ptr<PublishWindowSide>> m_publishesEnding;
    // The close was approved and waits for the files to be written.
    bool m_closeWhenWritten = false;
    // Moves with every change of the project (changeCount).
    quint64 m_changes = 0;
    // The look at the folder of a publish that has not started yet.
    QPointer<FileLook> m_look;
    bool m_publishTakesName = false;
    // A failed publish makes the next "&Publish" ask for the name instead of failing again,
    // starting at the name that failed.
    bool m_lastPublishFailed = false;
    QString m_failedPublishName;
};

#endif
