#include "iconcatalogue.h"

namespace TovIcons {

const QString MessageBoxCritical = QStringLiteral(":tov_icons/messagebox/critical.svg");
const QString MessageBoxInfo = QStringLiteral(":tov_icons/messagebox/info.svg");
const QString MessageBoxQuestion = QStringLiteral(":tov_icons/messagebox/question.svg");
const QString MessageBoxWarning = QStringLiteral(":tov_icons/messagebox/warning.svg");
const QString SmallApprovedDark = QStringLiteral(":tov_icons/small/approved-dark.svg");
const QString SmallApproved = QStringLiteral(":tov_icons/small/approved.svg");
const QString SmallClear = QStringLiteral(":tov_icons/small/clear.svg");
const QString SmallFolder = QStringLiteral(":tov_icons/small/folder.svg");
const QString SmallMinus = QStringLiteral(":tov_icons/small/minus.svg");
const QString SmallPlus = QStringLiteral(":tov_icons/small/plus.svg");
const QString SmallSpinner18 = QStringLiteral(":tov_icons/small/spinner18.svg");
const QString SmallZoomOne = QStringLiteral(":tov_icons/small/zoom-1.svg");
const QString SmallZoomFit = QStringLiteral(":tov_icons/small/zoom-fit.svg");
const QString SmallZoomMinus = QStringLiteral(":tov_icons/small/zoom-minus.svg");
const QString SmallZoomPlus = QStringLiteral(":tov_icons/small/zoom-plus.svg");
const QString SmallColoredError = QStringLiteral(":tov_icons/small-colored/error.svg");
const QString SmallColoredInfo = QStringLiteral(":tov_icons/small-colored/info.svg");
const QString SmallColoredWarning = QStringLiteral(":tov_icons/small-colored/warning.svg");
const QString ToolbarAddCircle = QStringLiteral(":tov_icons/toolbar/add-circle.svg");
const QString ToolbarAddPolygon = QStringLiteral(":tov_icons/toolbar/add-polygon.svg");
const QString ToolbarAddRectangle = QStringLiteral(":tov_icons/toolbar/add-rectangle.svg");
const QString ToolbarAddSprite = QStringLiteral(":tov_icons/toolbar/add-sprite.svg");
const QString ToolbarCloneSprite = QStringLiteral(":tov_icons/toolbar/clone-sprite.svg");
const QString ToolbarComments = QStringLiteral(":tov_icons/toolbar/comments.svg");
const QString ToolbarCopy = QStringLiteral(":tov_icons/toolbar/copy.svg");
const QString ToolbarDelete = QStringLiteral(":tov_icons/toolbar/delete.svg");
const QString ToolbarFlipHorizontal = QStringLiteral(":tov_icons/toolbar/flip-horizontal.svg");
const QString ToolbarFlipVertical = QStringLiteral(":tov_icons/toolbar/flip-vertical.svg");
const QString ToolbarMagicWand = QStringLiteral(":tov_icons/toolbar/magic-wand.svg");
const QString ToolbarNew = QStringLiteral(":tov_icons/toolbar/new.svg");
const QString ToolbarOpen = QStringLiteral(":tov_icons/toolbar/open.svg");
const QString ToolbarPaste = QStringLiteral(":tov_icons/toolbar/paste.svg");
const QString ToolbarPublishDocument = QStringLiteral(":tov_icons/toolbar/publish-document.svg");
const QString ToolbarRemoveSprite = QStringLiteral(":tov_icons/toolbar/remove-sprite.svg");
const QString ToolbarRotate = QStringLiteral(":tov_icons/toolbar/rotate.svg");
const QString ToolbarSave = QStringLiteral(":tov_icons/toolbar/save.svg");
const QString ToolbarTutorials = QStringLiteral(":tov_icons/toolbar/tutorials.svg");
const QString TreeMissing = QStringLiteral(":tov_icons/tree/missing.svg");

QStringList all()
{
    return {
        MessageBoxCritical,
        MessageBoxInfo,
        MessageBoxQuestion,
        MessageBoxWarning,
        SmallApprovedDark,
        SmallApproved,
        SmallClear,
        SmallFolder,
        SmallMinus,
        SmallPlus,
        SmallSpinner18,
        SmallZoomOne,
        SmallZoomFit,
        SmallZoomMinus,
        SmallZoomPlus,
        SmallColoredError,
        SmallColoredInfo,
        SmallColoredWarning,
        ToolbarAddCircle,
        ToolbarAddPolygon,
        ToolbarAddRectangle,
        ToolbarAddSprite,
        ToolbarCloneSprite,
        ToolbarComments,
        ToolbarCopy,
        ToolbarDelete,
        ToolbarFlipHorizontal,
        ToolbarFlipVertical,
        ToolbarMagicWand,
        ToolbarNew,
        ToolbarOpen,
        ToolbarPaste,
        ToolbarPublishDocument,
        ToolbarRemoveSprite,
        ToolbarRotate,
        ToolbarSave,
        ToolbarTutorials,
        TreeMissing,
    };
}

} // namespace TovIcons
