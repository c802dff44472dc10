/*
 * Keeps the latest notice list of each category and turns them all into one column of boxes. A
 * provider update replaces its category's list and then rebuilds the whole column, not just the
 * changed part. The rebuild collects the ids that got a box, and comparing them with the previous
 * set decides which shown and hidden signals go out. Signals from the boxes are passed on
 * unchanged.
 */
#include "ghelpzone.h"

#include "extrasservices.h"
#include "ghelpbox.h"
#include "ghelpitemprovider.h"

#include <QLayout>
#include <QVBoxLayout>

#include <algorithm>

GHelpZone::GHelpZone(QWidget *parent, IProjectIgnoreList *projectIgnoreList)
    : QWidget(parent), m_projectIgnoreList(projectIgnoreList), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

GHelpZone::~GHelpZone()
{
    qDeleteAll(m_providers);
}

void GHelpZone::addProvider(GHelpItemProvider *provider)
{
    connect(provider, &GHelpItemProvider::updateHelpItems, this, &GHelpZone::onHelpItemsUpdated);
    m_providers.append(provider);
}

void GHelpZone::onHelpItemsUpdated(const QString &category, const QList<GHelpItem> &items)
{
    m_itemsPerCategory.insert(category, items);
    rebuild();
}

void GHelpZone::rebuild()
{
    setUpdatesEnabled(false);
    // A box may be the sender of what caused this rebuild; it goes once its slot has returned.
    for (GHelpBox *box : std::as_const(m_boxes)) {
        // Deletion is deferred, so the old box is hidden and taken out of the layout now;
        // otherwise it would still show beside its replacement.
        box->hide();
        m_layout->removeWidget(box);
        box->deleteLater();
    }
    m_boxes.clear();

    QStringList categories = m_itemsPerCategory.keys();
    // A hash yields its keys in no fixed order; sorting keeps the boxes from changing places
    // between rebuilds.
    std::sort(categories.begin(), categories.end());
    QHash<QString, int> shown;
    for (const QString &category : std::as_const(categories)) {
        const QList<GHelpItem> items = m_itemsPerCategory.value(category);
        for (const GHelpItem &item : items) {
            // An id present in two lists gets two boxes but one entry, with the type of the later
            // one.
            if (addHelpBox(item))
                shown.insert(item.id(), item.type());
        }
    }
    setUpdatesEnabled(true);
    updateShownItems(shown);
    if (parentWidget() && parentWidget()->layout())
        parentWidget()->layout()->invalidate();
}

bool GHelpZone::addHelpBox(const GHelpItem &item)
{
    if (ExtrasServices::isIgnored(item.id()))
        return false;
    if (m_projectIgnoreList && m_projectIgnoreList->contains(item.id()))
        return false;
    auto *box = new GHelpBox(item, m_projectIgnoreList, this);
    m_layout->addWidget(box, 0);
    // Shown at once, not on the layout's later turn, so a rebuild never leaves a gap.
    box->show();
    m_boxes.append(box);
    connect(box, &GHelpBox::solutionTriggered, this, &GHelpZone::helpItemSolutionTriggered);
    connect(box, &GHelpBox::dismissed, this, &GHelpZone::helpItemDismissed);
    connect(box, &GHelpBox::urlClicked, this, &GHelpZone::helpItemUrlClicked);
    return true;
}

void GHelpZone::updateShownItems(const QHash<QString, int> &shown)
{
    // Only differences are reported: going from ids a, b to b, c emits hidden for a and shown for
    // c, while b stays silent.
    for (auto it = m_shownItems.cbegin(); it != m_shownItems.cend(); ++it) {
        if (!shown.contains(it.key()))
            emit helpItemHidden(it.key());
    }
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        if (!m_shownItems.contains(it.key()))
            emit helpItemShown(it.key(), it.value());
    }
    m_shownItems = shown;
}
