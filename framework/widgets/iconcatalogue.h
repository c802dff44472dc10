/*
 * Gives icon paths compile-time names, so a misspelt icon stops the build instead of leaving an
 * empty picture at run time. The strings are grouped by prefix and hold only a path: code picks a
 * constant and hands it to whatever loads the picture, while all() returns the paths as one list
 * for bulk checks. Adding an icon takes a declaration here, a definition in one source file and an
 * entry in the list behind all(). The compiler does not tie that list to the declarations, so a
 * forgotten entry goes unnoticed.
 */
#ifndef ICONCATALOGUE_H
#define ICONCATALOGUE_H

#include <QString>
#include <QStringList>

// Resource paths of the framework's icon files, compiled into the "tov_icons" bundle.
// Groups named "-colored" are drawn as stored; "-dark.svg" files are hand-made dark variants.
// Many pictures serve panels and components this application does not build yet.
namespace TovIcons {

// A const at namespace scope has internal linkage unless it was first declared extern, so the
// source that defines these must see this header or repeat the extern. They are also objects of
// class type: a global in another source file that reads one during its own initialisation may run
// before the string is built.
extern const QString MessageBoxCritical;
extern const QString MessageBoxInfo;
extern const QString MessageBoxQuestion;
extern const QString MessageBoxWarning;

// Four names in this group have a Dark partner: approved, pending, rejected and star. Both halves
// are fixed strings that know nothing of the colour scheme, so the code that draws the icon has to
// choose between them.
extern const QString SmallApprovedDark;
extern const QString SmallApproved;
extern const QString SmallArrowDown;
extern const QString SmallArrowLeft;
extern const QString SmallArrowRight;
extern const QString SmallArrowUp;
extern const QString SmallCheck;
extern const QString SmallClear;
extern const QString SmallEdit;
extern const QString SmallEyeOff;
extern const QString SmallEye;
extern const QString SmallFolder;
extern const QString SmallHelp;
extern const QString SmallLink;
extern const QString SmallLock;
extern const QString SmallMinus;
extern const QString SmallPendingDark;
extern const QString SmallPending;
extern const QString SmallPlus;
extern const QString SmallRedo;
extern const QString SmallRefresh;
extern const QString SmallRejectedDark;
extern const QString SmallRejected;
extern const QString SmallSearch;
extern const QString SmallSettings;
extern const QString SmallSpinner18;
extern const QString SmallStarDark;
extern const QString SmallStar;
extern const QString SmallUndo;
extern const QString SmallUnlock;
extern const QString SmallZoomOne;
extern const QString SmallZoomFit;
extern const QString SmallZoomMinus;
extern const QString SmallZoomPlus;

// Info, question and warning also exist in the message box group. They are separate constants, so
// changing a path here leaves the other one as it was.
extern const QString SmallColoredError;
extern const QString SmallColoredInfo;
extern const QString SmallColoredQuestion;
extern const QString SmallColoredSuccess;
extern const QString SmallColoredTip;
extern const QString SmallColoredWarning;

// Several subjects repeat the Small group, such as undo, redo, lock and search; only the prefix
// tells them apart. Lock and unlock, or show and hide, are independent strings, so an action that
// flips between two states has to set the other path itself.
extern const QString ToolbarAbout;
extern const QString ToolbarAddCircle;
extern const QString ToolbarAddPolygon;
extern const QString ToolbarAddRectangle;
extern const QString ToolbarAddSprite;
extern const QString ToolbarAddVertex;
extern const QString ToolbarAlignBottom;
extern const QString ToolbarAlignLeft;
extern const QString ToolbarAlignRight;
extern const QString ToolbarAlignTop;
extern const QString ToolbarAnchor;
extern const QString ToolbarCloneSprite;
extern const QString ToolbarClose;
extern const QString ToolbarComments;
extern const QString ToolbarCopy;
extern const QString ToolbarCut;
extern const QString ToolbarDelete;
extern const QString ToolbarExport;
extern const QString ToolbarFlipHorizontal;
extern const QString ToolbarFlipVertical;
extern const QString ToolbarGrid;
extern const QString ToolbarHelp;
extern const QString ToolbarHide;
extern const QString ToolbarImport;
extern const QString ToolbarLayers;
extern const QString ToolbarLock;
extern const QString ToolbarMagicWand;
extern const QString ToolbarMove;
extern const QString ToolbarNew;
extern const QString ToolbarOpen;
extern const QString ToolbarPaste;
extern const QString ToolbarPrint;
extern const QString ToolbarPublishDocument;
extern const QString ToolbarRecent;
extern const QString ToolbarRedo;
extern const QString ToolbarRefresh;
extern const QString ToolbarRemoveSprite;
extern const QString ToolbarRemoveVertex;
extern const QString ToolbarRotate;
extern const QString ToolbarSaveAll;
extern const QString ToolbarSaveAs;
extern const QString ToolbarSave;
extern const QString ToolbarSearch;
extern const QString ToolbarSelect;
extern const QString ToolbarSettings;
extern const QString ToolbarShow;
extern const QString ToolbarTutorials;
extern const QString ToolbarUndo;
extern const QString ToolbarUnlock;
extern const QString ToolbarZoomActual;
extern const QString ToolbarZoomFit;
extern const QString ToolbarZoomIn;
extern const QString ToolbarZoomOut;

extern const QString ToolbarColoredBug;
extern const QString ToolbarColoredCancel;
extern const QString ToolbarColoredError;
extern const QString ToolbarColoredFlag;
extern const QString ToolbarColoredHeart;
extern const QString ToolbarColoredIdea;
extern const QString ToolbarColoredInfo;
extern const QString ToolbarColoredOk;
extern const QString ToolbarColoredStar;
extern const QString ToolbarColoredTrophy;
extern const QString ToolbarColoredUpdate;
extern const QString ToolbarColoredWarning;

// The open and the closed folder are two constants, so a view that shows expansion has to switch
// paths when a node opens or closes.
extern const QString TreeAnchor;
extern const QString TreeBody;
extern const QString TreeCircle;
extern const QString TreeFile;
extern const QString TreeFolderOpen;
extern const QString TreeFolder;
extern const QString TreeHidden;
extern const QString TreeImage;
extern const QString TreeLayer;
extern const QString TreeLocked;
extern const QString TreeMissing;
extern const QString TreePolygon;

extern const QString PlayerControlsPause;
extern const QString PlayerControlsPlay;
extern const QString PlayerControlsRepeat;
extern const QString PlayerControlsStop;

// Every path above, for checks that the bundle is complete.
QStringList all();

} // namespace TovIcons

#endif
