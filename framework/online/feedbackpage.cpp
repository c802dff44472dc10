/*
 * Lays out a page as a fixed-width picture beside a column that starts empty; the constructor does
 * it all, so fields can be added as soon as the page exists.
 */
#include "feedbackpage.h"

#include "gsvgpixmap.h"
#include "onlineresources.h"
#include "stylesheets.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

FeedbackPage::FeedbackPage(QWidget *parent, const QString &pictureName) : QWidget(parent)
{
    // Comes first because the picture below is loaded from a resource path.
    initOnlineResources();
    auto *layout = new QHBoxLayout(this);
    auto *picture = new QLabel(this);
    picture->setPixmap(GSvgPixmap(QStringLiteral(":/tov_tools/feedback/%1").arg(pictureName), QSize(115, 290)));
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    picture->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::MinimumExpanding);
    layout->addWidget(picture);
    m_fields = new QVBoxLayout;
    layout->addLayout(m_fields);
    setDynamicStyleSheet(this, textEditStyleSheet);
}
