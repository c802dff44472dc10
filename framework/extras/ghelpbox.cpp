/*
 * Shows one help item as a frame with rich text, a button for each solution and, except for
 * errors, a close button. Closing either ignores the item at once or opens a menu with two
 * choices, depending on its ignoreAction. Dismissals, solutions and link clicks are announced by a
 * signal with the item's id before they are carried out. Dismissals go to the project's list or to
 * ExtrasServices, and links are checked before they open.
 */
#include "ghelpbox.h"

#include "extrasservices.h"
#include "ghelpitemprovider.h"
#include "glogstream.h"
#include "gsettings.h"
#include "peeraddress.h"
#include "remotetextdocument.h"
#include "stylesheets.h"
#include "svgicon.h"
#include "theme.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

GHelpBox::GHelpBox(const GHelpItem &item, IProjectIgnoreList *projectIgnoreList, QWidget *parent)
    : QFrame(parent), m_item(item), m_projectIgnoreList(projectIgnoreList), m_layout(new QHBoxLayout(this))
{
    const int type = item.type();
    setDynamicStyleSheet(this, [type] { return helpBoxStyleSheet(type); }, true);
    m_layout->setContentsMargins(0, 0, 0, 0);

    QString text = item.text();
    // Writes the link colour into each anchor itself. The search is case-sensitive, so only
    // anchors written in lower case are coloured.
    text.replace(QStringLiteral("<a "), QStringLiteral("<a style='color: %1' ").arg(linkColor()));
    auto *label = new QLabel(this);
    // Notices come from the web feed; the label's own document would read every file they name.
    label->setText(RemoteTextDocument::withoutResources(text, label->font()));
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    label->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    label->setMinimumWidth(200);
    label->setContentsMargins(12, 12, 12, 12);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                   | Qt::LinksAccessibleByKeyboard);
    m_layout->addWidget(label, 0);
    connect(label, &QLabel::linkActivated, this, &GHelpBox::linkActivated);

    const QList<GHelpItem::Solution> solutions = item.solutions();
    if (!solutions.isEmpty()) {
        auto *column = new QVBoxLayout;
        column->setContentsMargins(14, 14, 14, 14);
        column->setSpacing(6);
        m_layout->addLayout(column, 0);
        for (int index = 0; index < solutions.size(); ++index) {
            auto *button = new QPushButton(solutions.at(index).label(), this);
            button->setFocusPolicy(Qt::NoFocus);
            column->addWidget(button);
            // The index serves as the button's id, by which solutionButtonClicked finds the
            // solution again.
            m_solutionButtons.addButton(button, index);
        }
        column->addStretch(100);
        // The box hides during the click, while the solution runs later from the event loop, when
        // the button has finished handling the click. Qt drops the queued call if the box is
        // destroyed first.
        connect(&m_solutionButtons, &QButtonGroup::idClicked, this, &QWidget::hide);
        connect(&m_solutionButtons, &QButtonGroup::idClicked, this, &GHelpBox::solutionButtonClicked,
                Qt::QueuedConnection);
    }

    if (item.type() != GHelpItem::Error) {
        m_closeButton = new QPushButton(this);
        m_closeButton->setIcon(svgIcon(QStringLiteral(":tov_icons/small/clear.svg")));
        m_closeButton->setStyleSheet(QStringLiteral(
                "QPushButton { border: none; background: transparent; } "
                "QPushButton:hover { border: none; background: rgba(0,0,0,0.1); }"));
        m_closeButton->setFixedSize(22, 22);
        m_closeButton->setFocusPolicy(Qt::NoFocus);
        connect(m_closeButton, &QPushButton::clicked, this, &GHelpBox::closeClicked);
        m_layout->addWidget(m_closeButton, 0, Qt::AlignTop);
    }

    GSettings settings;
    // An item that GSettings no longer reports as new is neither tracked nor marked again.
    if (settings.isNewHelpItem(item.id())) {
        ExtrasServices::track(QStringLiteral("help item displayed"), {{QStringLiteral("id"), item.id()}});
        settings.setHelpItemDisplayed(item.id());
    }
}

QMenu *GHelpBox::makeMenu(const QString &first, void (GHelpBox::*firstSlot)(), const QString &second,
                          void (GHelpBox::*secondSlot)())
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto add = [this, menu](const QString &text, void (GHelpBox::*slot)()) {
        QAction *action = menu->addAction(text);
        // As with the solutions, hiding is immediate and the chosen slot is queued, so it runs
        // after the menu has finished emitting its signal.
        connect(action, &QAction::triggered, this, &QWidget::hide);
        connect(action, &QAction::triggered, this, slot, Qt::QueuedConnection);
    };
    add(first, firstSlot);
    add(second, secondSlot);
    m_menu = menu;
    return menu;
}

void GHelpBox::closeClicked()
{
    switch (m_item.ignoreAction()) {
    case GHelpItem::IgnoreGloballyOrInProject:
        // popup returns at once, so the choice arrives later through the menu's actions. Without a
        // project list there is nothing to choose, and the item is ignored globally.
        if (m_projectIgnoreList) {
            makeMenu(tr("Ignore in project"), &GHelpBox::ignoreInProject, tr("Ignore always"),
                     &GHelpBox::ignoreGlobally)
                    ->popup(QCursor::pos());
            return;
        }
        Q_FALLTHROUGH();
    case GHelpItem::IgnoreGlobally:
        hide();
        ignoreGlobally();
        return;
    case GHelpItem::IgnoreGloballyOrRemindMeLater:
        makeMenu(tr("Remind me later"), &GHelpBox::remindMeLater, tr("Don't show again"), &GHelpBox::ignoreGlobally)
                ->popup(QCursor::pos());
        return;
    }
}

void GHelpBox::ignoreGlobally()
{
    // The signal comes before the id is stored, and m_item is read again after it, so a directly
    // connected slot must not delete the box.
    emit dismissed(m_item.id(), QStringLiteral("global"));
    ExtrasServices::ignoreGlobally(m_item.id());
}

void GHelpBox::ignoreInProject()
{
    emit dismissed(m_item.id(), QStringLiteral("project"));
    if (m_projectIgnoreList)
        m_projectIgnoreList->add(m_item.id());
}

void GHelpBox::remindMeLater()
{
    emit dismissed(m_item.id(), QStringLiteral("later"));
    // The notice can return once the temporary list has dropped the id.
    ExtrasServices::ignoreTemporarily(m_item.id());
}

void GHelpBox::solutionButtonClicked(int id)
{
    emit solutionTriggered(m_item.id(), id);
    const QList<GHelpItem::Solution> solutions = m_item.solutions();
    if (id >= 0 && id < solutions.size())
        solutions.at(id).trigger();
}

void GHelpBox::linkActivated(const QString &url)
{
    // Signal and statistics come before the checks, so they include links that are then refused.
    emit urlClicked(m_item.id(), url);
    ExtrasServices::track(QStringLiteral("help item url clicked"),
                          {{QStringLiteral("id"), m_item.id()}, {QStringLiteral("url"), url}});
    // A link from an item with a source must pass both checks, so a mailto link there is logged
    // and ignored. Without a source only the scheme check applies, and mailto is handed on.
    const QUrl link(url, QUrl::TolerantMode);
    // A link a server named passes the peer gate like every address a server names; the gate
    // allows only http and https, which are web links.
    if (!m_item.source().isEmpty() && !peerAddressAllowed(m_item.source(), link)) {
        G_WARN("GHelpBox") << "link ignored, an address that is not allowed:" << link.toString();
        return;
    }
    ExtrasServices::openWebContentLink(link, "GHelpBox");
}
