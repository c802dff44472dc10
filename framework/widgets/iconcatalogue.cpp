/*
 * Names the resource path of each icon in the catalogue and offers the whole set as one list. The
 * constants are grouped by folder, and the prefix of a name tells the folder, which keeps equal
 * file names apart. The paths also steer GSvgIconEngine when they are passed to it: -colored
 * anywhere in the path keeps the file's own colours, and an existing -dark twin supplies the dark
 * scheme. Nothing is loaded or checked here, so a wrong path shows up only when the icon is used.
 */
#include "iconcatalogue.h"

namespace TovIcons {

// The leading colon sends Qt to its resource system instead of the disk. These objects are set up
// during static initialisation, and the order between source files is not fixed, so static objects
// elsewhere should not read them while being constructed.
const QString MessageBoxCritical = QStringLiteral(":tov_icons/messagebox/critical.svg");
const QString MessageBoxInfo = QStringLiteral(":tov_icons/messagebox/info.svg");
const QString MessageBoxQuestion = QStringLiteral(":tov_icons/messagebox/question.svg");
// Nothing in this folder's name says -colored, so GSvgIconEngine recolours these files for the
// scheme and accent, unless a -dark.svg file stands beside one.
const QString MessageBoxWarning = QStringLiteral(":tov_icons/messagebox/warning.svg");

// Within a group the order follows the file names, and a hyphen sorts before a dot, so
// approved-dark.svg comes before approved.svg and eye-off.svg before eye.svg. Keeping to it, here
// and in all(), makes a missing entry easy to spot.
const QString SmallApprovedDark = QStringLiteral(":tov_icons/small/approved-dark.svg");
// GSvgIconEngine builds the twin's name by replacing .svg with -dark.svg, so this path leads it to
// approved-dark.svg. If that file exists, the engine loads one of the two as stored and applies
// neither the palette nor the accent. Code that wants the icon to follow the scheme therefore
// passes this constant, not the dark one.
const QString SmallApproved = QStringLiteral(":tov_icons/small/approved.svg");
const QString SmallArrowDown = QStringLiteral(":tov_icons/small/arrow-down.svg");
const QString SmallArrowLeft = QStringLiteral(":tov_icons/small/arrow-left.svg");
const QString SmallArrowRight = QStringLiteral(":tov_icons/small/arrow-right.svg");
const QString SmallArrowUp = QStringLiteral(":tov_icons/small/arrow-up.svg");
const QString SmallCheck = QStringLiteral(":tov_icons/small/check.svg");
const QString SmallClear = QStringLiteral(":tov_icons/small/clear.svg");
const QString SmallEdit = QStringLiteral(":tov_icons/small/edit.svg");
const QString SmallEyeOff = QStringLiteral(":tov_icons/small/eye-off.svg");
const QString SmallEye = QStringLiteral(":tov_icons/small/eye.svg");
const QString SmallFolder = QStringLiteral(":tov_icons/small/folder.svg");
const QString SmallHelp = QStringLiteral(":tov_icons/small/help.svg");
const QString SmallLink = QStringLiteral(":tov_icons/small/link.svg");
const QString SmallLock = QStringLiteral(":tov_icons/small/lock.svg");
const QString SmallMinus = QStringLiteral(":tov_icons/small/minus.svg");
// Passed to GSvgIconEngine itself, this path would make it look for pending-dark-dark.svg, which
// has no entry here. Without such a file the engine takes the recolouring route and treats the
// dark drawing as a source to rewrite.
const QString SmallPendingDark = QStringLiteral(":tov_icons/small/pending-dark.svg");
const QString SmallPending = QStringLiteral(":tov_icons/small/pending.svg");
const QString SmallPlus = QStringLiteral(":tov_icons/small/plus.svg");
const QString SmallRedo = QStringLiteral(":tov_icons/small/redo.svg");
const QString SmallRefresh = QStringLiteral(":tov_icons/small/refresh.svg");
const QString SmallRejectedDark = QStringLiteral(":tov_icons/small/rejected-dark.svg");
const QString SmallRejected = QStringLiteral(":tov_icons/small/rejected.svg");
const QString SmallSearch = QStringLiteral(":tov_icons/small/search.svg");
const QString SmallSettings = QStringLiteral(":tov_icons/small/settings.svg");
// GSpinner spells this same path out itself instead of using the constant, so moving or renaming
// the file means changing both places. It renders through GSvgPixmap, which keeps the file's own
// colours, so the spinner does not follow the accent.
const QString SmallSpinner18 = QStringLiteral(":tov_icons/small/spinner18.svg");
const QString SmallStarDark = QStringLiteral(":tov_icons/small/star-dark.svg");
const QString SmallStar = QStringLiteral(":tov_icons/small/star.svg");
const QString SmallUndo = QStringLiteral(":tov_icons/small/undo.svg");
const QString SmallUnlock = QStringLiteral(":tov_icons/small/unlock.svg");
// The digit in the file name is spelled out in the constant, while SmallSpinner18 keeps its
// digits, so a constant's name cannot be worked out from the path by rule alone.
const QString SmallZoomOne = QStringLiteral(":tov_icons/small/zoom-1.svg");
const QString SmallZoomFit = QStringLiteral(":tov_icons/small/zoom-fit.svg");
const QString SmallZoomMinus = QStringLiteral(":tov_icons/small/zoom-minus.svg");
const QString SmallZoomPlus = QStringLiteral(":tov_icons/small/zoom-plus.svg");

// The folder name holds -colored, which is all GSvgIconEngine looks for. It loads these files
// unchanged, looks for no dark twin and leaves them alone when the scheme or accent changes, so
// one drawing has to serve on light and dark backgrounds alike.
const QString SmallColoredError = QStringLiteral(":tov_icons/small-colored/error.svg");
const QString SmallColoredInfo = QStringLiteral(":tov_icons/small-colored/info.svg");
const QString SmallColoredQuestion = QStringLiteral(":tov_icons/small-colored/question.svg");
const QString SmallColoredSuccess = QStringLiteral(":tov_icons/small-colored/success.svg");
const QString SmallColoredTip = QStringLiteral(":tov_icons/small-colored/tip.svg");
const QString SmallColoredWarning = QStringLiteral(":tov_icons/small-colored/warning.svg");

// Several file names here also occur under small, among them help, lock, redo, search and
// zoom-fit. They are separate files with separate paths, so a changed drawing in one folder does
// not alter the other.
const QString ToolbarAbout = QStringLiteral(":tov_icons/toolbar/about.svg");
const QString ToolbarAddCircle = QStringLiteral(":tov_icons/toolbar/add-circle.svg");
const QString ToolbarAddPolygon = QStringLiteral(":tov_icons/toolbar/add-polygon.svg");
const QString ToolbarAddRectangle = QStringLiteral(":tov_icons/toolbar/add-rectangle.svg");
const QString ToolbarAddSprite = QStringLiteral(":tov_icons/toolbar/add-sprite.svg");
const QString ToolbarAddVertex = QStringLiteral(":tov_icons/toolbar/add-vertex.svg");
const QString ToolbarAlignBottom = QStringLiteral(":tov_icons/toolbar/align-bottom.svg");
const QString ToolbarAlignLeft = QStringLiteral(":tov_icons/toolbar/align-left.svg");
const QString ToolbarAlignRight = QStringLiteral(":tov_icons/toolbar/align-right.svg");
const QString ToolbarAlignTop = QStringLiteral(":tov_icons/toolbar/align-top.svg");
const QString ToolbarAnchor = QStringLiteral(":tov_icons/toolbar/anchor.svg");
const QString ToolbarCloneSprite = QStringLiteral(":tov_icons/toolbar/clone-sprite.svg");
const QString ToolbarClose = QStringLiteral(":tov_icons/toolbar/close.svg");
const QString ToolbarComments = QStringLiteral(":tov_icons/toolbar/comments.svg");
const QString ToolbarCopy = QStringLiteral(":tov_icons/toolbar/copy.svg");
const QString ToolbarCut = QStringLiteral(":tov_icons/toolbar/cut.svg");
const QString ToolbarDelete = QStringLiteral(":tov_icons/toolbar/delete.svg");
const QString ToolbarExport = QStringLiteral(":tov_icons/toolbar/export.svg");
const QString ToolbarFlipHorizontal = QStringLiteral(":tov_icons/toolbar/flip-horizontal.svg");
const QString ToolbarFlipVertical = QStringLiteral(":tov_icons/toolbar/flip-vertical.svg");
const QString ToolbarGrid = QStringLiteral(":tov_icons/toolbar/grid.svg");
const QString ToolbarHelp = QStringLiteral(":tov_icons/toolbar/help.svg");
const QString ToolbarHide = QStringLiteral(":tov_icons/toolbar/hide.svg");
const QString ToolbarImport = QStringLiteral(":tov_icons/toolbar/import.svg");
const QString ToolbarLayers = QStringLiteral(":tov_icons/toolbar/layers.svg");
const QString ToolbarLock = QStringLiteral(":tov_icons/toolbar/lock.svg");
const QString ToolbarMagicWand = QStringLiteral(":tov_icons/toolbar/magic-wand.svg");
const QString ToolbarMove = QStringLiteral(":tov_icons/toolbar/move.svg");
const QString ToolbarNew = QStringLiteral(":tov_icons/toolbar/new.svg");
const QString ToolbarOpen = QStringLiteral(":tov_icons/toolbar/open.svg");
const QString ToolbarPaste = QStringLiteral(":tov_icons/toolbar/paste.svg");
const QString ToolbarPrint = QStringLiteral(":tov_icons/toolbar/print.svg");
const QString ToolbarPublishDocument = QStringLiteral(":tov_icons/toolbar/publish-document.svg");
const QString ToolbarRecent = QStringLiteral(":tov_icons/toolbar/recent.svg");
const QString ToolbarRedo = QStringLiteral(":tov_icons/toolbar/redo.svg");
const QString ToolbarRefresh = QStringLiteral(":tov_icons/toolbar/refresh.svg");
const QString ToolbarRemoveSprite = QStringLiteral(":tov_icons/toolbar/remove-sprite.svg");
const QString ToolbarRemoveVertex = QStringLiteral(":tov_icons/toolbar/remove-vertex.svg");
const QString ToolbarRotate = QStringLiteral(":tov_icons/toolbar/rotate.svg");
const QString ToolbarSaveAll = QStringLiteral(":tov_icons/toolbar/save-all.svg");
const QString ToolbarSaveAs = QStringLiteral(":tov_icons/toolbar/save-as.svg");
const QString ToolbarSave = QStringLiteral(":tov_icons/toolbar/save.svg");
const QString ToolbarSearch = QStringLiteral(":tov_icons/toolbar/search.svg");
const QString ToolbarSelect = QStringLiteral(":tov_icons/toolbar/select.svg");
const QString ToolbarSettings = QStringLiteral(":tov_icons/toolbar/settings.svg");
const QString ToolbarShow = QStringLiteral(":tov_icons/toolbar/show.svg");
const QString ToolbarTutorials = QStringLiteral(":tov_icons/toolbar/tutorials.svg");
const QString ToolbarUndo = QStringLiteral(":tov_icons/toolbar/undo.svg");
const QString ToolbarUnlock = QStringLiteral(":tov_icons/toolbar/unlock.svg");
const QString ToolbarZoomActual = QStringLiteral(":tov_icons/toolbar/zoom-actual.svg");
const QString ToolbarZoomFit = QStringLiteral(":tov_icons/toolbar/zoom-fit.svg");
const QString ToolbarZoomIn = QStringLiteral(":tov_icons/toolbar/zoom-in.svg");
const QString ToolbarZoomOut = QStringLiteral(":tov_icons/toolbar/zoom-out.svg");

// These bypass the palette as the small-colored group does. The engine tests for the text
// -colored, so renaming the folder without it would open these files to recolouring, where colours
// that match the source palette can be replaced.
const QString ToolbarColoredBug = QStringLiteral(":tov_icons/toolbar-colored/bug.svg");
const QString ToolbarColoredCancel = QStringLiteral(":tov_icons/toolbar-colored/cancel.svg");
const QString ToolbarColoredError = QStringLiteral(":tov_icons/toolbar-colored/error.svg");
const QString ToolbarColoredFlag = QStringLiteral(":tov_icons/toolbar-colored/flag.svg");
const QString ToolbarColoredHeart = QStringLiteral(":tov_icons/toolbar-colored/heart.svg");
const QString ToolbarColoredIdea = QStringLiteral(":tov_icons/toolbar-colored/idea.svg");
const QString ToolbarColoredInfo = QStringLiteral(":tov_icons/toolbar-colored/info.svg");
const QString ToolbarColoredOk = QStringLiteral(":tov_icons/toolbar-colored/ok.svg");
const QString ToolbarColoredStar = QStringLiteral(":tov_icons/toolbar-colored/star.svg");
const QString ToolbarColoredTrophy = QStringLiteral(":tov_icons/toolbar-colored/trophy.svg");
const QString ToolbarColoredUpdate = QStringLiteral(":tov_icons/toolbar-colored/update.svg");
const QString ToolbarColoredWarning = QStringLiteral(":tov_icons/toolbar-colored/warning.svg");

// When GSvgIconEngine recolours these, the drawings have to use the source palette's exact
// spellings: a colour written as #FFF instead of #fff is not matched and stays the same in both
// schemes.
const QString TreeAnchor = QStringLiteral(":tov_icons/tree/anchor.svg");
const QString TreeBody = QStringLiteral(":tov_icons/tree/body.svg");
const QString TreeCircle = QStringLiteral(":tov_icons/tree/circle.svg");
const QString TreeFile = QStringLiteral(":tov_icons/tree/file.svg");
const QString TreeFolderOpen = QStringLiteral(":tov_icons/tree/folder-open.svg");
const QString TreeFolder = QStringLiteral(":tov_icons/tree/folder.svg");
const QString TreeHidden = QStringLiteral(":tov_icons/tree/hidden.svg");
const QString TreeImage = QStringLiteral(":tov_icons/tree/image.svg");
const QString TreeLayer = QStringLiteral(":tov_icons/tree/layer.svg");
const QString TreeLocked = QStringLiteral(":tov_icons/tree/locked.svg");
const QString TreeMissing = QStringLiteral(":tov_icons/tree/missing.svg");
const QString TreePolygon = QStringLiteral(":tov_icons/tree/polygon.svg");

// The hyphen in this folder name has no effect, because the engine looks for -colored and not for
// a hyphen alone. These files are open to recolouring like the tree icons.
const QString PlayerControlsPause = QStringLiteral(":tov_icons/player-controls/pause.svg");
const QString PlayerControlsPlay = QStringLiteral(":tov_icons/player-controls/play.svg");
const QString PlayerControlsRepeat = QStringLiteral(":tov_icons/player-controls/repeat.svg");
const QString PlayerControlsStop = QStringLiteral(":tov_icons/player-controls/stop.svg");

// Returns a new list on each call, in the order of declaration. QString shares its data, so the
// entries cost no copy of the text. Dark twins are entries of their own, so a caller going through
// the list meets both star-dark.svg and star.svg.
QStringList all()
{
    // The compiler does not notice a constant left out here: it would still work by name but be
    // absent from anything that walks this list. Add a new icon in both places, at the same
    // position.
    return {
        MessageBoxCritical,
        MessageBoxInfo,
        MessageBoxQuestion,
        MessageBoxWarning,
        SmallApprovedDark,
        SmallApproved,
        SmallArrowDown,
        SmallArrowLeft,
        SmallArrowRight,
        SmallArrowUp,
        SmallCheck,
        SmallClear,
        SmallEdit,
        SmallEyeOff,
        SmallEye,
        SmallFolder,
        SmallHelp,
        SmallLink,
        SmallLock,
        SmallMinus,
        SmallPendingDark,
        SmallPending,
        SmallPlus,
        SmallRedo,
        SmallRefresh,
        SmallRejectedDark,
        SmallRejected,
        SmallSearch,
        SmallSettings,
        SmallSpinner18,
        SmallStarDark,
        SmallStar,
        SmallUndo,
        SmallUnlock,
        SmallZoomOne,
        SmallZoomFit,
        SmallZoomMinus,
        SmallZoomPlus,
        SmallColoredError,
        SmallColoredInfo,
        SmallColoredQuestion,
        SmallColoredSuccess,
        SmallColoredTip,
        SmallColoredWarning,
        ToolbarAbout,
        ToolbarAddCircle,
        ToolbarAddPolygon,
        ToolbarAddRectangle,
        ToolbarAddSprite,
        ToolbarAddVertex,
        ToolbarAlignBottom,
        ToolbarAlignLeft,
        ToolbarAlignRight,
        ToolbarAlignTop,
        ToolbarAnchor,
        ToolbarCloneSprite,
        ToolbarClose,
        ToolbarComments,
        ToolbarCopy,
        ToolbarCut,
        ToolbarDelete,
        ToolbarExport,
        ToolbarFlipHorizontal,
        ToolbarFlipVertical,
        ToolbarGrid,
        ToolbarHelp,
        ToolbarHide,
        ToolbarImport,
        ToolbarLayers,
        ToolbarLock,
        ToolbarMagicWand,
        ToolbarMove,
        ToolbarNew,
        ToolbarOpen,
        ToolbarPaste,
        ToolbarPrint,
        ToolbarPublishDocument,
        ToolbarRecent,
        ToolbarRedo,
        ToolbarRefresh,
        ToolbarRemoveSprite,
        ToolbarRemoveVertex,
        ToolbarRotate,
        ToolbarSaveAll,
        ToolbarSaveAs,
        ToolbarSave,
        ToolbarSearch,
        ToolbarSelect,
        ToolbarSettings,
        ToolbarShow,
        ToolbarTutorials,
        ToolbarUndo,
        ToolbarUnlock,
        ToolbarZoomActual,
        ToolbarZoomFit,
        ToolbarZoomIn,
        ToolbarZoomOut,
        ToolbarColoredBug,
        ToolbarColoredCancel,
        ToolbarColoredError,
        ToolbarColoredFlag,
        ToolbarColoredHeart,
        ToolbarColoredIdea,
        ToolbarColoredInfo,
        ToolbarColoredOk,
        ToolbarColoredStar,
        ToolbarColoredTrophy,
        ToolbarColoredUpdate,
        ToolbarColoredWarning,
        TreeAnchor,
        TreeBody,
        TreeCircle,
        TreeFile,
        TreeFolderOpen,
        TreeFolder,
        TreeHidden,
        TreeImage,
        TreeLayer,
        TreeLocked,
        TreeMissing,
        TreePolygon,
        PlayerControlsPause,
        PlayerControlsPlay,
        PlayerControlsRepeat,
        PlayerControlsStop,
    };
}

} // namespace TovIcons
