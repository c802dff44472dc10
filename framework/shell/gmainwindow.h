#ifndef GMAINWINDOW_H
#define GMAINWINDOW_H

#include "gfiledialog.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>

class GAction;
class GSettings;
class QMenu;

// Base of every document window: shows one document, keeps its file name, offers Save, Save As
// and Close, asks before a modified document is closed and keeps per-document window settings.
// Has no parent, registers with the application while it exists and deletes itself on close.
// The subclass loads, writes and judges the document.
class GMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Runs the file dialog of Save As; empty on cancel. Tests replace it.
    using SaveFileChooser = std::function<QString(QWidget *parent, const QString &caption,
                                                  const QString &start, const GFileTypeList &types)>;

    explicit GMainWindow(QWidget *parent = nullptr);
    ~GMainWindow() override;

    QString currentFile() const { return m_currentFile; }
    // The name the user knows the document by: its file name, or "untitled document".
    QString documentName() const;
    bool isInUse() const;
    bool canOpenFile(const QString &fileName) const;

    void addApplicationActions(QMenu *fileMenu, QMenu *helpMenu);
    void resizeAndCenter(int width, int height);
    void setCentralContent(QWidget *widget, int mode);
    QMenu *editMenu();

    GAction *saveAction() const { return m_saveAction; }
    GAction *saveAsAction() const { return m_saveAsAction; }
    GAction *closeAction() const { return m_closeAction; }

    virtual void setCurrentFile(const QString &fileName);
    virtual QString exporterName() const;
    virtual void saveWindowSettings(const QString &key);
    virtual void restoreWindowSettings(const QString &key);
    virtual bool loadDocument(const QString &fileName) = 0;
    // Writes the document; false, or an Error thrown, when it could not. Reports nothing itself:
    // the window shows the failure.
    virtual bool writeDocument(const QString &fileName) = 0;
    virtual bool isModified() const = 0;
    // Hands the document what the user has typed but not yet confirmed, so that saving, closing
    // and whatever else reads the document sees what the window shows.
    virtual void commitPendingEdits();

    // The settings group of a file: its name without anything but letters and digits.
    static QString settingsKeyFor(const QString &fileName);

    void setSaveFileChooser(const SaveFileChooser &chooser) { m_chooseSaveFile = chooser; }
    // Save As runs: its chooser is up, or it waits for the system to answer about a folder.
    bool isSavingAs() const { return m_saveAsUnderWay; }
    // Says in the status bar that a path does not answer.
    void tellSilence(const QString &path);

public slots:
    virtual void save();
    virtual void saveAs();
    virtual bool closeWindow();
    void createRecentFileMenu(QMenu *fileMenu);
    void showRaiseActivateWindow();
    void editMenuAboutToShow();
    // Shows in the title whether the document has unsaved changes.
    void updateModifiedMarker();

protected:
    virtual void saveExtraWindowSettings(GSettings &settings) = 0;
    virtual void restoreExtraWindowSettings(GSettings &settings) = 0;
    virtual void aboutToClose();
    // After aboutToClose: true when work of the window's own must end before it goes (files
    // still being written). The window then stays, paints and takes edits, and calls close()
    // again once that work has ended; that close asks about unsaved changes again when the
    // document has changed since the close was approved (changeCount).
    virtual bool closeWaits() { return false; }
    // Moves with every change of the document (an edit, an undo, a redo, another document).
    virtual quint64 changeCount() const { return 0; }

    void closeEvent(QCloseEvent *event) override;

private:
    bool maybeSave();
    // Save As: the chooser, once the folder it starts in answers (else once more in the
    // program's folder), then the write, once the chosen folder answers.
    void chooseSaveName(const QString &start);
    void writeWhenAnswered(const QString &chosen);
    void saveAsEnded(bool saved);
    // Writes and shows why it failed; true on success.
    bool writeAndReport(const QString &fileName);
    QString settingsKey(const QString &key) const;

    GAction *m_saveAction;
    GAction *m_saveAsAction;
    GAction *m_closeAction;
    QString m_currentFile;
    bool m_closeApproved = false;
    // The document's changeCount when the close was approved.
    quint64 m_approvedAt = 0;
    // A close was approved and waits: a refusal once it asks again ends a quit too.
    bool m_closeWaited = false;
    QMenu *m_editMenu = nullptr;
    SaveFileChooser m_chooseSaveFile;
    // From Save As until it has saved or been cancelled; the chooser runs meanwhile, or the
    // system is asked about its folders.
    bool m_saveAsUnderWay = false;
    // A close approved while Save As was under way goes on once it has saved.
    bool m_closeWaitsForSave = false;
};

#endif
