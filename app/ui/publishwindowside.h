#ifndef PUBLISHWINDOWSIDE_H
#define PUBLISHWINDOWSIDE_H

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>

class ElementListModel;
class PublishJob;
class PublishProgress;
class QWidget;

// The window's side of one publish: the job, its progress dialog with the delay before the
// dialog shows, and the boxes that say how the publish ended. One object owns them all, so that
// ending it ends everything it started: once it is destroyed no timer, queued show, dialog or
// box of this publish is left, and a box shows only after the progress dialog is gone. Owned by
// the window that publishes, until the job has ended (hasEnded); the dialog and the boxes are the
// window's children, the job is this object's alone.
class PublishWindowSide : public QObject
{
    Q_OBJECT

public:
    // Shows a box in place of a QMessageBox, for tests; empty for the real box.
    using BoxShower = std::function<void(QWidget *parent, const QString &title, const QString &text)>;

    // projectName: what the dialog's title names; the document must outlive the publish.
    PublishWindowSide(QWidget *window, const QString &exportFileName, const ElementListModel &document,
                      const QString &projectName, const QString &templateName);
    // Ends the publish if it still runs: the dialog goes at once, the renderer is killed, and
    // nothing more is said. Waits for nothing: a write under way ends on its own thread.
    ~PublishWindowSide() override;

    // The progress dialog shows once the publish has taken PublishJob::progressDelay; never over
    // another modal dialog. The job reads what it publishes of the document before this returns.
    void start();

    // Ends the publish at once, as the destructor does, but the object stays to hear the end:
    // while the files are being written (isWriting) the write goes on and finished still
    // follows; otherwise nothing is written and no finished follows.
    void cancel();
    bool isWriting() const;
    // No thread of this publish runs any more; ended tells when.
    bool hasEnded() const;

    const QString &exportFileName() const { return m_exportFileName; }
    // After finished: what the publish failed with, or nothing when it wrote its files.
    std::exception_ptr failure() const;
    // After finished: the fixtures whose convex pieces leave parts of the outline out.
    const QStringList &warnings() const;
    // After finished: the exporter's folder when it did not answer, else empty.
    QString silentFolder() const;
    // After finished: where the earlier content that killed writes of the files left is kept.
    QStringList notes() const;

    // The progress dialog goes for good: hidden now, its delay stopped, never shown again.
    void endProgress();
    // Shows a box of this publish and returns once it is answered. The progress dialog is gone
    // before the box shows; the box goes with this object.
    void tell(QMessageBox::Icon icon, const QString &title, const QString &text, const BoxShower &shower);

signals:
    // Always from the event loop.
    void finished();
    // Always from the event loop, once hasEnded holds.
    void ended();
    // The user asked the publish to end (Cancel, Escape, the dialog's close button).
    void cancelRequested();

private:
    void showProgress();
    void report(int done, int total);

    QPointer<QWidget> m_window;
    QString m_exportFileName;
    QString m_projectName;
    QString m_templateName;
    int m_bodies = 0;
    struct LaterDeletion
    {
        void operator()(QObject *object) const { object->deleteLater(); }
    };
    // Deleted from the event loop: its own signal may be on the stack.
    std::unique_ptr<PublishJob, LaterDeletion> m_job;
    QPointer<PublishProgress> m_progress;
    QPointer<QMessageBox> m_box;
    QTimer m_delay;
    bool m_progressEnded = false;
};

#endif
