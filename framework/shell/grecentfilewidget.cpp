#include "grecentfilewidget.h"

#include "gaction.h"
#include "grecentfileprovider.h"

#include <QLabel>
#include <QTextDocument>
#include <QVBoxLayout>

GRecentFileWidget::GRecentFileWidget(QWidget *parent, const QColor &linkColor)
    : QFrame(parent)
{
    GRecentFileProvider *provider = GRecentFileProvider::instance();
    const QStringList names = provider->displayNames();
    if (names.isEmpty())
        return;
    const QList<GAction *> actions = provider->actions();

    const QString colorAttribute = linkColor.isValid()
        ? QStringLiteral("style='color:%1'").arg(linkColor.name(QColor::HexRgb))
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
        GAction *action = actions.at(i);
        // File names are text, not markup.
        auto *link = new QLabel(QStringLiteral("<a href='dummy' %1>%2</a>")
                                    .arg(colorAttribute, names.at(i).toHtmlEscaped()),
                                this);
        link->setTextFormat(Qt::RichText);
        link->setToolTip(Qt::convertFromPlainText(action->toolTip(), Qt::WhiteSpaceNoWrap));
        connect(link, &QLabel::linkActivated, action, &QAction::trigger);
        inner->addWidget(link);
    }
}
