#ifndef GAPPLICATIONACTIONS_H
#define GAPPLICATIONACTIONS_H

class GAction;
class GApplication;

// The eleven application-wide commands that every document window shows. Made once by the
// application object, which is their Qt parent and the receiver of their triggers.
struct GApplicationActions
{
    explicit GApplicationActions(GApplication *application);

    GAction *newProject = nullptr;
    GAction *openProject = nullptr;
    GAction *preferences = nullptr;
    GAction *exit = nullptr;
    GAction *about = nullptr;
    GAction *documentation = nullptr;
    GAction *tutorials = nullptr;
    GAction *license = nullptr;
    GAction *acknowledgements = nullptr;
    GAction *feedback = nullptr;
    GAction *update = nullptr;
};

#endif
