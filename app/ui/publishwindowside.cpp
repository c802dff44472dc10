#include "publishwindowside.h"

#include "elementlistmodel.h"
#include "gapplication.h"
#include "filelook.h"
#include "publishjob.h"
#include "widgethelpers.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// How often a progress dialog that is due tries again while another modal dialog is up.
constexpr int showRetry = 50; // ms

// Whether a modal dialog other than own takes the input from window, so that a dialog shown over
// it now would block it or be blocked: an application-modal one, or a window-modal one of window.
// Another window's progress leaves this one free.
bool blockedByAnotherModal(const QWidget *window, const QWidget *own)
{
    const QList<QWidget *> topLevels = QApplication::topLevelWidgets();
    for (const QWidget *widget : topLevels) {
        if (widget == own || !widget->isVisible() || !widget->isModal())
            continue;
        if (widget->windowModality() == Qt::ApplicationModal)
            return true;
        const QWidget *parent = widget->parentWidget();
        if (window && parent && parent->window() == window->window())
            return true;
    }
    return false;
}

} // namespace

// The progress of a publish: the window takes no input while it shows. Its title names the
// project; the bar counts the bodies whose data is built, then turns busy while the template
// renders. Its Cancel, Escape and close ask for the publish to end. It never shows itself and
// runs no events.
class PublishProgress : public QDialog
{
public:
    PublishProgress(QWidget *window, const QString &projectName, int bodies, const std::function<void()> &cancel)
        : QDialog(window)
        , m_bodies(bodies)
        , m_cancel(cancel)
    {
        setWindowModality(Qt::WindowModal);
        setWindowTitle(PublishWindowSide::tr("Publishing %1").arg(projectName));
        auto *layout = new QVBoxLayout(this);
        m_label = new QLabel(this);
        // The longest text the label takes decides the dialog's width, so that it does not jump.
        m_label->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 48);
        layout->addWidget(m_label);
        m_bar = new QProgressBar(this);
        m_bar->setRange(0, std::max(bodies, 1));
        m_bar->setValue(0);
        layout->addWidget(m_bar);
        // Quitting reaches the application while the dialog has the keyboard, and ends the
        // publish as closing the window does.
        if (GApplication *application = GApplication::instance()) {
            if (QAction *exit = application->exitAction())
                addAction(exit);
        }
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
        report(0);
    }

    // done of the project's bodies have their data built.
    void report(int done)
    {
        m_label->setText(PublishWindowSide::tr("Building the data: body %1 of %2").arg(done).arg(m_bodies));
        m_bar->setValue(std::min(done, m_bar->maximum()));
    }

    void rendering(const QString &templateName)
    {
        m_label->setText(PublishWindowSide::tr("Rendering the template %1...").arg(templateName));
        // How long the engine takes is not known: the bar turns busy.
        m_bar->setRange(0, 0);
    }

    void writing()
    {
        m_label->setText(PublishWindowSide::tr("Writing the files ..."));
        m_bar->setRange(0, 0);
    }

protected:
    void reject() override { m_cancel(); }
    void closeEvent(QCloseEvent *event) override
    {
        event->ignore();
        m_cancel();
    }

private:
    int m_bodies = 0;
    std::function<void()> m_cancel;
    QLabel *m_label = nullptr;
    QProgressBar *m_bar = nullptr;
};

PublishWindowSide::PublishWindowSide(QWidget *window, const QString &exportFileName, const ElementListModel &document,
                                     const QString &projectName, const QString &templateName)
    : m_window(window)
    , m_exportFileName(exportFileName)
    , m_projectName(projectName)
    , m_templateName(templateName)
    , m_bodies(document.rowCount())
{
    m_job.reset(new PublishJob(exportFileName, document));
    // The exporter's folder is looked at as the window's other folders are.
    m_job->setFolderAnswerBound(FileLook::answerBound);
    m_delay.setSingleShot(true);
    connect(&m_delay, &QTimer::timeout, this, &PublishWindowSide::showProgress);
}

PublishWindowSide::~PublishWindowSide()
{
    // The dialog goes first, so that it is gone at the key that ended the publish.
    endProgress();
    if (m_box)
        m_box->reject();
    m_job->disconnect(this);
    m_job->cancel();
}

void PublishWindowSide::cancel()
{
    endProgress();
    m_job->cancel();
}

bool PublishWindowSide::isWriting() const
{
    return m_job->isWriting();
}

bool PublishWindowSide::hasEnded() const
{
    return m_job->hasEnded();
}

void PublishWindowSide::start()
{
    m_progress = new PublishProgress(m_window, m_projectName, m_bodies, [this] { emit cancelRequested(); });
    PublishJob *job = m_job.get();
    connect(job, &PublishJob::progress, this, &PublishWindowSide::report);
    connect(job, &PublishJob::renderingStarted, this, [this] {
        if (m_progress)
            m_progress->rendering(m_templateName);
    });
    connect(job, &PublishJob::writingStarted, this, [this] {
        if (m_progress)
            m_progress->writing();
    });
    connect(job, &PublishJob::finished, this, &PublishWindowSide::finished);
    connect(job, &PublishJob::ended, this, &PublishWindowSide::ended);
    m_delay.start(PublishJob::progressDelay);
    m_job->start();
}

std::exception_ptr PublishWindowSide::failure() const
{
    return m_job->failure();
}

void PublishWindowSide::showProgress()
{
    m_delay.stop();
    if (m_progressEnded || !m_progress)
        return;
    // Over another modal dialog of this window (a box, the close prompt) each would block the
    // other: the progress waits until that dialog is answered.
    if (blockedByAnotherModal(m_window, m_progress)) {
        m_delay.start(showRetry);
        return;
    }
    m_progress->show();
}

void PublishWindowSide::report(int done, int)
{
    if (m_progress && done <= m_bodies)
        m_progress->report(done);
}

QStringList PublishWindowSide::notes() const
{
    return m_job->notes();
}

const QStringList &PublishWindowSide::warnings() const
{
    return m_job->warnings();
}

QString PublishWindowSide::silentFolder() const
{
    return m_job->silentFolder();
}

void PublishWindowSide::endProgress()
{
    m_progressEnded = true;
    m_delay.stop();
    PublishProgress *progress = m_progress.data();
    m_progress = nullptr;
    if (!progress)
        return;
    const bool active = progress->isActiveWindow();
    progress->hide();
    // Its own Cancel may be on the stack.
    progress->deleteLater();
    // The window takes back the keyboard where the progress had it.
    if (active && m_window)
        m_window->activateWindow();
}

void PublishWindowSide::tell(QMessageBox::Icon icon, const QString &title, const QString &text, const BoxShower &shower)
{
    endProgress();
    if (shower) {
        shower(m_window, title, text);
        return;
    }
    auto *box = new QMessageBox(icon, title, text, QMessageBox::Ok, m_window);
    m_box = box;
    execOwned(box);
}
