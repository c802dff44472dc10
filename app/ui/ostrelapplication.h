#ifndef OSTRELAPPLICATION_H
#define OSTRELAPPLICATION_H

#include "gapplication.h"

#include <QByteArray>
#include <QTimer>

// The application object of the graphical mode: registers the project document type, loads the
// exporter definitions on the first turn of the event loop and opens the files it was given.
// Lives on main's stack for the whole run.
class OstrelApplication : public GApplication
{
    Q_OBJECT

public:
    OstrelApplication(int &argc, char **argv);
    ~OstrelApplication() override;

    // The last fixture copied in any window, in the project file's fixture section format.
    QByteArray &copiedShapes() { return m_copiedShapes; }

    // The active window's exporter, else the one chosen last in any window.
    QString activeExporterName() const override;

public slots:
    void launchAsync() override;
    void launchAsyncNetworkTasks() override;
    void showFeedbackDialog() override;
    void showPreferences() override;
    void updateCheck() override;

private slots:
    void quitting();

private:
    QByteArray m_copiedShapes;
    QTimer m_networkTimer;
    bool m_quitting = false;
};

#endif
