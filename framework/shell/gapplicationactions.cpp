/*
 * Builds the application-wide commands in one constructor, pairing each text with the application
 * as receiver and the member function its trigger calls. Texts are translated as the constructor
 * runs, so a translator installed afterwards does not change them. Shortcuts, status tips and menu
 * roles are then set on the finished action, and menus and tool bars can share that one object.
 */
#include "gapplicationactions.h"

#include "gaction.h"
#include "gapplication.h"
#include "svgicon.h"

// The texts belong to the application's translation context. Each trigger reaches the
// application through a member pointer, so a subclass's override is the one that runs.
GApplicationActions::GApplicationActions(GApplication *application)
{
    newProject = new GAction(svgIcon(QStringLiteral(":tov_icons/toolbar/new.svg")),
                             GApplication::tr("&New project"), application,
                             &GApplication::newDocument);
    // The standard key stands for the platform's own list of bindings, so one command may answer
    // to several key combinations.
    newProject->setShortcuts(QKeySequence::New);
    newProject->setStatusTip(GApplication::tr("Create a new project"));

    openProject = new GAction(svgIcon(QStringLiteral(":tov_icons/toolbar/open.svg")),
                              GApplication::tr("&Open project..."), application,
                              &GApplication::openDocument);
    openProject->setShortcuts(QKeySequence::Open);
    openProject->setStatusTip(GApplication::tr("Open an existing project"));

    preferences = new GAction(GApplication::tr("Preferences..."), application,
                              &GApplication::showPreferences);
    preferences->setStatusTip(GApplication::tr("Preferences"));
    // On macOS Qt uses the role, not the translated text, to move the entry into the application
    // menu.
    preferences->setMenuRole(QAction::PreferencesRole);

    // The one command here whose target is not virtual: a subclass cannot replace how the program
    // quits.
    exit = new GAction(GApplication::tr("E&xit"), application,
                       &GApplication::closeAllWindowsAndQuit);
    // Some platforms, Windows among them, define no standard Quit key, so Ctrl+Q is named
    // explicitly.
    exit->setShortcuts(GAction::keysWith(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)));
    exit->setStatusTip(GApplication::tr("Exit the application"));
    exit->setMenuRole(QAction::QuitRole);

    // The name is read once, here, so it must be set before the actions are made; with the name
    // "Demo" the text becomes "&About Demo".
    about = new GAction(GApplication::tr("&About %1").arg(GApplication::applicationName()),
                        application, &GApplication::showAbout);
    about->setStatusTip(GApplication::tr("Show the application's About box"));
    about->setMenuRole(QAction::AboutRole);

    documentation = new GAction(GApplication::tr("Documentation..."), application,
                                &GApplication::showDocumentation);
    documentation->setStatusTip(GApplication::tr("Documentation"));
    // A fixed object name lets code find the action whatever language its text is in.
    documentation->setObjectName(QStringLiteral("documentation"));

    tutorials = new GAction(svgIcon(QStringLiteral(":tov_icons/toolbar/tutorials.svg")),
                            GApplication::tr("Tutorials..."), application,
                            &GApplication::showTutorials);
    tutorials->setStatusTip(GApplication::tr("Tutorials"));

    license = new GAction(GApplication::tr("License Agreements..."), application,
                          &GApplication::showLicenseAgreements);
    license->setStatusTip(GApplication::tr("License Agreements"));

    acknowledgements = new GAction(GApplication::tr("Acknowledgements..."), application,
                                   &GApplication::showAcknowledgements);
    acknowledgements->setStatusTip(GApplication::tr("Acknowledgements"));

    feedback = new GAction(svgIcon(QStringLiteral(":tov_icons/toolbar/comments.svg")),
                           GApplication::tr("Send feedback ..."), application,
                           &GApplication::showFeedbackDialog);
    // Tool buttons show this shorter text; without it Qt would derive one from the longer menu
    // text.
    feedback->setIconText(GApplication::tr("Feedback"));
    feedback->setStatusTip(GApplication::tr("Send feedback, feature requests, bug reports"));
    feedback->setObjectName(QStringLiteral("feedback"));

    update = new GAction(GApplication::tr("Check for updates ..."), application,
                         &GApplication::updateCheck);
    update->setStatusTip(GApplication::tr("Check for updates"));
}
