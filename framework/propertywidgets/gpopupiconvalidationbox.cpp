/*
 * Builds one message row of a bubble: icon, rich text and, if the message has actions, a line of
 * push buttons. A click runs the matching action, and an action's request to revalidate is passed
 * on through the bubble. The icon and button helpers are static so that they work without a row;
 * GPopupIcon takes its own icon from here.
 */
#include "gpopupiconvalidationbox.h"

#include "giconwidget.h"
#include "gvalidatebutton.h"
#include "gvalidatingpopup.h"
#include "iconcatalogue.h"
#include "svgicon.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QUrl>
#include <QVBoxLayout>

GPopupIconValidationBox::GPopupIconValidationBox(const GValidationState &state, QWidget *popup)
    : QWidget(popup)
    , m_popup(popup)
{
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(15);
    // Top alignment keeps the icon beside the first line when the message runs over several.
    layout->addWidget(createSeverityIconWidget(this, state), 0, Qt::AlignTop);

    auto *right = new QVBoxLayout;
    right->setSpacing(12);
    m_label = new QLabel(this);
    // Always rich text: program messages may carry links, and outside text reaches a message
    // only escaped, so nothing it holds can turn into markup.
    m_label->setTextFormat(Qt::RichText);
    m_label->setText(state.message());
    connect(m_label, &QLabel::linkActivated, this, &GPopupIconValidationBox::linkActivated);
    right->addWidget(m_label);
    if (state.hasButtons())
        right->addLayout(createButtonRow(this, state, popup));
    layout->addLayout(right);
}

// The returned layout has no parent yet; the caller must add it to one, as the constructor does,
// while the buttons already belong to box.
QHBoxLayout *GPopupIconValidationBox::createButtonRow(QWidget *box, const GValidationState &state,
                                                      QWidget *popup)
{
    auto *row = new QHBoxLayout;
    // The expanding spacer takes the free width and pushes the buttons to the right.
    row->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // Null for any other kind of popup; the buttons then still run their actions, but no
    // revalidation is passed on.
    auto *validatingPopup = qobject_cast<GValidatingPopup *>(popup);
    const QList<GValidateButton *> buttons = state.buttons();
    for (GValidateButton *action : buttons) {
        auto *button = new QPushButton(action->label(), box);
        connect(button, &QPushButton::clicked, action, &GValidateButton::triggerExecution);
        // Signal to signal: the bubble re-emits the request, and GPopupIcon answers it by
        // filtering its states again.
        if (validatingPopup)
            connect(action, &GValidateButton::revalidate, validatingPopup,
                    &GValidatingPopup::revalidate);
        button->setStyleSheet(QStringLiteral("padding:5 10 5 10"));
        row->addWidget(button);
    }
    return row;
}

QIcon GPopupIconValidationBox::severityIcon(const GValidationState &state)
{
    return severityIcon(state.severity());
}

QIcon GPopupIconValidationBox::severityIcon(int severity)
{
    switch (severity) {
    case GValidationState::Info:
        return svgIcon(TovIcons::SmallColoredInfo);
    case GValidationState::Warning:
        return svgIcon(TovIcons::SmallColoredWarning);
    case GValidationState::Error:
        return svgIcon(TovIcons::SmallColoredError);
    // An unknown severity gives a null icon.
    default:
        return QIcon();
    }
}

GIconWidget *GPopupIconValidationBox::createSeverityIconWidget(QWidget *parent,
                                                              const GValidationState &state)
{
    auto *widget = new GIconWidget(parent);
    widget->setIcon(severityIcon(state));
    widget->setFixedSize(16, 16);
    return widget;
}

void GPopupIconValidationBox::linkActivated(const QString &url)
{
    // The bubble is hidden first so that it does not stay open while the link opens elsewhere.
    if (m_popup)
        m_popup->hide();
    QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
}
