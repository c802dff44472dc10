#include "gtoolbar.h"

#include "stylesheets.h"
#include "theme.h"
#include "widgethelpers.h"

#include <QAction>
#include <QMainWindow>
#include <QRegularExpression>
#include <QToolBar>

namespace {

// A translated text such as "Speichern (&S)..." carries its mnemonic in brackets; that part
// makes no sense under a tool-bar icon.
const QRegularExpression &bracketedMnemonic()
{
    static const QRegularExpression expression(QStringLiteral("\\(&[^&)]\\)"));
    return expression;
}

// The gap between groups of buttons: 50 pixels where there is room, less where the buttons'
// texts need it (longer in some languages), so that no button is pushed off the bar.
class ToolBarGap : public QWidget
{
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return {50, 1}; }
    QSize minimumSizeHint() const override { return {8, 1}; }
};

} // namespace

GToolBar::GToolBar(const QString &title, QWidget *parent)
    : m_toolBar(new QToolBar(title, parent))
{
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setMovable(false);
    m_toolBar->setObjectName(QStringLiteral("GToolBar"));
    setDynamicStyleSheet(m_toolBar, toolBarButtonsStyleSheet);
    m_toolBar->setIconSize(QSize(24, 24));
}

GToolBar::~GToolBar()
{
    delete m_toolBar.data();
}

void GToolBar::addAction(QAction *action)
{
    const QString iconText = iconTextFor(action->text());
    if (!iconText.isNull())
        action->setIconText(iconText);
    m_toolBar->addAction(action);
    if (QWidget *button = m_toolBar->widgetForAction(action))
        ignoreToolTips(button);
}

QAction *GToolBar::addSpacer(bool expanding)
{
    QWidget *spacer = nullptr;
    if (expanding) {
        spacer = new QWidget(m_toolBar);
        spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    } else {
        spacer = new ToolBarGap(m_toolBar);
        spacer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    }
    return m_toolBar->addWidget(spacer);
}

void GToolBar::addToMainWindow(QMainWindow *window)
{
    window->addToolBar(m_toolBar);
}

void GToolBar::setIconSize(const QSize &size)
{
    m_toolBar->setIconSize(size);
}

QString GToolBar::iconTextFor(const QString &text)
{
    if (!text.contains(bracketedMnemonic()))
        return QString();
    QString cleaned = text;
    cleaned.remove(bracketedMnemonic());
    cleaned.remove(QStringLiteral("..."));
    cleaned.remove(QLatin1Char('&'));
    return cleaned.trimmed();
}
