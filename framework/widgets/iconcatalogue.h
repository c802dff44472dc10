#ifndef ICONCATALOGUE_H
#define ICONCATALOGUE_H

#include <QString>
#include <QStringList>

// Resource paths of the framework's icon files, compiled into the "tov_icons" bundle.
// Groups named "-colored" are drawn as stored; "-dark.svg" files are hand-made dark variants.
namespace TovIcons {

extern const QString MessageBoxCritical;
extern const QString MessageBoxInfo;
extern const QString MessageBoxQuestion;
extern const QString MessageBoxWarning;
extern const QString SmallApprovedDark;
extern const QString SmallApproved;
extern const QString SmallClear;
extern const QString SmallFolder;
extern const QString SmallMinus;
extern const QString SmallPlus;
extern const QString SmallSpinner18;
extern const QString SmallZoomOne;
extern const QString SmallZoomFit;
extern const QString SmallZoomMinus;
extern const QString SmallZoomPlus;
extern const QString SmallColoredError;
extern const QString SmallColoredInfo;
extern const QString SmallColoredWarning;
extern const QString ToolbarAddCircle;
extern const QString ToolbarAddPolygon;
extern const QString ToolbarAddRectangle;
extern const QString ToolbarAddSprite;
extern const QString ToolbarCloneSprite;
extern const QString ToolbarComments;
extern const QString ToolbarCopy;
extern const QString ToolbarDelete;
extern const QString ToolbarFlipHorizontal;
extern const QString ToolbarFlipVertical;
extern const QString ToolbarMagicWand;
extern const QString ToolbarNew;
extern const QString ToolbarOpen;
extern const QString ToolbarPaste;
extern const QString ToolbarPublishDocument;
extern const QString ToolbarRemoveSprite;
extern const QString ToolbarRotate;
extern const QString ToolbarSave;
extern const QString ToolbarTutorials;
extern const QString TreeMissing;

// Every path above, for checks that the bundle is complete.
QStringList all();

} // namespace TovIcons

#endif
