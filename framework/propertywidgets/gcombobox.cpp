/*
 * Checks the text of a combo box, shows the messages through an icon inside it and announces
 * accepted values. A new index or edited text ends the multi state, runs doValidate and then
 * notify, which calls valueAccepted unless the results hold an error or announcing is suppressed.
 * Own results and external errors are kept apart and merged in refreshValidation, which drives
 * palette, margins and icon. In a box that is not editable, an entry too long for its field is
 * drawn shortened and told whole in the tooltip.
 */
#include "gcombobox.h"

#include "gglobalignorelist.h"
#include "gpopupicon.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QStyleOptionComboBox>
#include <QToolTip>
#include <QWheelEvent>

namespace {

// A combo box needs no more room than this many characters; a longer entry is shortened.
const int leastShownCharacters = 10;

} // namespace

GComboBox::GComboBox(QWidget *parent)
    : QComboBox(parent)
{
    takePalettes();
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // indexChanged is virtual: the connection reaches a subclass's override.
    connect(this, &QComboBox::currentIndexChanged, this, &GComboBox::indexChanged);
    connect(this, &QComboBox::editTextChanged, this, &GComboBox::textEdited);
    m_popupIcon = new GPopupIcon(this);
    connect(m_popupIcon, &GPopupIcon::revalidate, this, &GComboBox::reValidate);
    connect(GGlobalIgnoreList::instance(), &GGlobalIgnoreList::ignoredWarningsChanged, this,
            &GComboBox::reValidate);
    updateTextMargins();
    placePopupIcon();
}

GComboBox::~GComboBox()
{
    delete m_popupIcon;
}

GValidationStateList GComboBox::validateText(const QString &text)
{
    // Whitespace alone counts as empty. The multi state is exempt because setMultiState itself
    // clears the field.
    if (text.trimmed().isEmpty() && !m_allowEmpty && !m_multiState)
        return GValidationState::errorList(tr("Value must not be empty"));
    return GValidationStateList();
}

void GComboBox::doValidate(const QString &string)
{
    m_validatorResults = validateText(string);
    refreshValidation();
}

void GComboBox::reValidate()
{
    // Renews the messages without notify, so a recheck such as after an ignored warning emits no
    // valueChanged.
    doValidate(currentText());
}

void GComboBox::validateAndNotify(const QString &string)
{
    doValidate(string);
    notify();
}

void GComboBox::indexChanged(int)
{
    // The multi state ends before the check, since validateText lets an empty text pass while it
    // lasts.
    setMultiState(false, QString());
    doValidate(currentText());
    notify();
}

void GComboBox::textEdited(const QString &string)
{
    // clearEditText in setMultiState arrives here with an empty text; going on would switch the
    // multi state off again while it is being set up.
    if (m_clearing)
        return;
    setMultiState(false, QString());
    doValidate(string);
    notify();
}

void GComboBox::notify()
{
    // External errors are not consulted, so a value can be announced while one is shown.
    if (validationListIsValid(m_validatorResults) && !m_valueChangedSuppressed)
        valueAccepted();
}

void GComboBox::valueAccepted()
{
    emit valueChanged();
}

void GComboBox::setMultiState(bool isMulti, const QString &placeholderText)
{
    m_multiState = isMulti;
    if (QLineEdit *edit = lineEdit())
        edit->setPlaceholderText(placeholderText);
    // Leaving the multi state keeps the text and the messages; entering it clears both.
    if (!isMulti)
        return;
    m_clearing = true;
    clearEditText();
    m_externalErrors.clear();
    refreshValidation();
    m_validatorResults.clear();
    refreshValidation();
    m_clearing = false;
}

void GComboBox::setExternalErrors(const GValidationStateList &list)
{
    m_externalErrors = list;
    refreshValidation();
}

void GComboBox::setExternalError(const QString &text)
{
    // Only a null string clears the list; an empty one that is not null still becomes an error
    // entry.
    if (text.isNull())
        m_externalErrors.clear();
    else
        m_externalErrors = GValidationState::errorList(GValidationState::escaped(text));
    refreshValidation();
}

void GComboBox::setValidatorResults(const GValidationStateList &list)
{
    m_validatorResults = list;
    refreshValidation();
}

void GComboBox::refreshValidation()
{
    const GValidationStateList states = m_externalErrors + m_validatorResults;
    // True only with no messages at all, so a lone warning also turns the text red and takes icon
    // room, though notify still accepts the value.
    m_valid = states.isEmpty();
    if (QLineEdit *edit = lineEdit())
        edit->setPalette(m_valid ? m_normalPalette : m_errorPalette);
    m_popupIcon->setValidationStates(states);
    updateTextMargins();
    placePopupIcon();
}

void GComboBox::updateTextMargins()
{
    if (QLineEdit *edit = lineEdit())
        setIconRoom(edit, m_valid ? 0 : 24);
}

void GComboBox::placePopupIcon()
{
    // Half the box height but at least 8: a height of 30 gives 15, a height of 12 gives 8 instead
    // of 6.
    const int side = std::max(height() / 2, 8);
    const int iconWidth = m_popupIcon->width();
    const int iconHeight = m_popupIcon->height();
    // The icon fixes its own size to the SVG's; the field decides it here.
    m_popupIcon->setFixedSize(side, side);
    if (QLineEdit *edit = lineEdit()) {
        // The icon is a child of the box, so the line edit's corner is needed in the box's
        // coordinates.
        const QPoint origin = edit->mapTo(this, QPoint(0, 0));
        m_popupIcon->move(origin.x() + edit->width() - iconWidth - 2,
                          origin.y() + edit->height() / 2 - iconHeight / 2);
        updateTextMargins();
    } else {
        m_popupIcon->move(width() - 40, height() / 2 - iconHeight / 2);
    }
}

void GComboBox::wheelEvent(QWheelEvent *event)
{
    // Keeps the wheel from changing the entry; the ignored event goes on to the parent, such as a
    // scroll area.
    event->ignore();
}

void GComboBox::initStyleOption(QStyleOptionComboBox *option) const
{
    QComboBox::initStyleOption(option);
    // The entry shortened to the room it has; an empty box keeps its placeholder.
    if (!isEditable() && currentIndex() >= 0)
        option->currentText = shownText();
}

QString GComboBox::shownText() const
{
    if (isEditable())
        return currentText();
    QStyleOptionComboBox option;
    // Calls the base version explicitly: the override calls shownText and would recurse without
    // end.
    QComboBox::initStyleOption(&option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The style draws the label one pixel inside the field, after the icon and its gap.
    int room = field.width() - 2;
    if (!option.currentIcon.isNull())
        room -= option.iconSize.width() + 4;
    // A field 100 wide with a 16 wide icon leaves 100 - 2 - 20 = 78. Text that fits comes back
    // unaltered, which event relies on to tell whether the entry was shortened.
    return fontMetrics().elidedText(currentText(), Qt::ElideRight, room);
}

QSize GComboBox::minimumSizeHint() const
{
    const QSize hint = QComboBox::minimumSizeHint();
    if (isEditable())
        return hint;
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // With an x 7 pixels wide and a 16 wide icon, the content is 7 * 10 + 16 + 4 = 90 wide before
    // the style adds its frame and arrow.
    QSize content(fontMetrics().horizontalAdvance(QLatin1Char('x')) * leastShownCharacters, fontMetrics().height());
    if (!option.currentIcon.isNull())
        content.rwidth() += option.iconSize.width() + 4;
    const QSize least = style()->sizeFromContents(QStyle::CT_ComboBox, &option, content, this);
    return QSize(qMin(hint.width(), least.width()), hint.height());
}

void GComboBox::takePalettes()
{
    m_normalPalette = palette();
    m_errorPalette = palette();
    m_errorPalette.setColor(QPalette::Text, Qt::red);
}

bool GComboBox::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const QString shown = shownText();
        if (shown != currentText()) {
            // A shortened entry is told whole, above the box's own tip.
            QString tip = currentText();
            if (!toolTip().isEmpty()) {
                // A rich tip makes the whole text HTML, so the entry is escaped. Both arguments go
                // into one arg call, so that a %2 within the entry is not taken for a place
                // marker.
                tip = Qt::mightBeRichText(toolTip())
                        ? QStringLiteral("<p>%1</p>%2").arg(currentText().toHtmlEscaped(), toolTip())
                        : currentText() + QStringLiteral("\n\n") + toolTip();
            }
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), tip, this);
            return true;
        }
    }
    const bool handled = QComboBox::event(event);
    // The line edit gets a whole palette of its own, which would keep the old scheme.
    if (event->type() == QEvent::PaletteChange && palette() != m_normalPalette) {
        takePalettes();
        if (QLineEdit *edit = lineEdit())
            edit->setPalette(m_valid ? m_normalPalette : m_errorPalette);
    }
    return handled;
}

void GComboBox::resizeEvent(QResizeEvent *event)
{
    // The base class lays out the line edit, whose geometry placePopupIcon reads, so it has to run
    // first.
    QComboBox::resizeEvent(event);
    placePopupIcon();
}
