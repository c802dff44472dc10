/*
 * Builds a column of link labels from the provider's names and actions, once at construction and
 * again at each fileListRefreshed. A click leaves through the provider's own loadFile signal, as a
 * click on a menu action does, so the receiver need not know this widget.
 */
#include "grecentfilewidget.h"

#include "gaction.h"
#include "grecentfileprovider.h"

#include <QLabel>
#include <QTextDocument>
#include <QVBoxLayout>

GRecentFileWidget::GRecentFileWidget(QWidget *parent, const QColor &linkColor)
    : QFrame(parent), m_linkColor(linkColor)
{
    connect(GRecentFileProvider::instance(), &GRecentFileProvider::fileListRefreshed, this,
            &GRecentFileWidget::rebuild);
    rebuild();
}

void GRecentFileWidget::rebuild()
{
    // The list may change from a click on one of these links: the old ones go later.
    const QList<QWidget *> old = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // deleteLater acts only once control is back in the event loop, so the old labels are hidden
    // now, or they would stay visible among the new ones.
    for (QWidget *widget : old) {
        widget->hide();
        widget->deleteLater();
    }
    // A widget takes no second layout while it has one. This also deletes the nested layout, but
    // not the labels, which belong to the widget.
    delete layout();

    GRecentFileProvider *provider = GRecentFileProvider::instance();
    const QStringList names = provider->displayNames();
    if (names.isEmpty())
        return;
    const QList<GAction *> actions = provider->actions();

    const QString colorAttribute = m_linkColor.isValid()
        ? QStringLiteral("style='color:%1'").arg(m_linkColor.name(QColor::HexRgb))
        : QString();

    auto *outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignHCenter);
    auto *inner = new QVBoxLayout;
    inner->setAlignment(Qt::AlignLeft);
    inner->setSpacing(8);
    outer->addStretch();
    outer->addLayout(inner);
    outer->addStretch();

    inner->addWidget(new QLabel(QStringLiteral("<h3 %1>Open recent project:</h3>").arg(colorAttribute), this));
    inner->addSpacing(8);
    for (int i = 0; i < names.size(); ++i) {
        const QString path = actions.at(i)->data().toString();
        // File names are text, not markup.
        auto *link = new QLabel(QStringLiteral("<a href='dummy' %1>%2</a>")
                                    .arg(colorAttribute, names.at(i).toHtmlEscaped()),
                                this);
        link->setTextFormat(Qt::RichText);
        // Qt guesses whether a tool tip is markup; converting the path makes it show literally, on
        // one line.
        link->setToolTip(Qt::convertFromPlainText(actions.at(i)->toolTip(), Qt::WhiteSpaceNoWrap));
        // The link keeps its own file: the provider's actions move on when the list changes.
        connect(link, &QLabel::linkActivated, provider, [provider, path] { emit provider->loadFile(path); });
        inner->addWidget(link);
    }
}
