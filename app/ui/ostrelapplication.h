#ifndef OSTRELAPPLICATION_H
#define OSTRELAPPLICATION_H

#include <QApplication>
#include <QMainWindow>

#include <memory>

// The application object of the graphical mode: names the application for the settings store,
// loads the exporter definitions on the first turn of the event loop and shows the main window.
// Lives on main's stack for the whole run and owns the window.
class OstrelApplication : public QApplication
{
    Q_OBJECT

public:
    OstrelApplication(int &argc, char **argv);
    ~OstrelApplication() override;

public slots:
    void showPreferences();

private slots:
    void launchAsync();

private:
    std::unique_ptr<QMainWindow> m_mainWindow;
};

#endif
