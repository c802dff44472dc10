/*
 * Fills the form with the credits page from the resources and the application's version, and
 * paints the picture behind its widgets. The constructor does all the loading, and painting only
 * draws the pixmap kept in m_picture.
 */
#include "about.h"
#include "ui_about.h"

#include "error.h"
#include "filetools.h"
#include "glogstream.h"
#include "widgethelpers.h"

#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QPalette>

namespace {

// Where the version sits over each product's picture.
int versionLabelX(const QString &applicationName, int fallback)
{
    // "Ostrel" gets x = 460; a name not listed keeps the fallback, which is the label's place in
    // the form.
    static const QHash<QString, int> positions = {{QStringLiteral("Ostrel"), 460}};
    return positions.value(applicationName, fallback);
}

} // namespace

About::About(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::About>())
{
    m_picture = loadHiDpiPixmap(QStringLiteral(":/AboutBox.png"), devicePixelRatioF(), -1, -1);
    m_ui->setupUi(this);
    // The credits are a white page in either colour scheme.
    m_ui->textBrowser->setStyleSheet(QStringLiteral("QTextBrowser { background-color: white; color: black; }"));
    QPalette page = m_ui->textBrowser->palette();
    // A fixed link colour suits the fixed white page, whatever the scheme's own link colour is.
    page.setColor(QPalette::Link, QColor(0x1a, 0x5f, 0xb4));
    m_ui->textBrowser->setPalette(page);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    try {
        m_ui->textBrowser->setHtml(QString::fromUtf8(FileTools::readFile(QStringLiteral(":/about.html"))));
    } catch (const Error &error) {
        // An unreadable page is only logged; the dialog still opens, with no credits in it.
        G_WARN("About") << error.text();
    }
    m_ui->textBrowser->setOpenExternalLinks(true);

    m_ui->label->setText(QCoreApplication::applicationVersion());
    const QString name = QCoreApplication::applicationName();
    setWindowTitle(QStringLiteral("About ") + name);
    m_ui->label->move(versionLabelX(name, m_ui->label->x()), m_ui->label->y());
    setMinimumHeight(370);
    setMinimumWidth(600);
}

About::~About() = default;

QString About::versionText() const
{
    return m_ui->label->text();
}

QString About::pageHtml() const
{
    // This is HTML generated by Qt from the loaded document, not the literal text of the resource.
    return m_ui->textBrowser->toHtml();
}

void About::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // Stretches the picture to the current size of the dialog. The painter is ended before the
    // base class handles the same event, so it is no longer active on the widget.
    painter.drawPixmap(rect(), m_picture);
    painter.end();
    QDialog::paintEvent(event);
}

void runAboutDialog()
{
    About dialog(nullptr);
    dialog.exec();
}
