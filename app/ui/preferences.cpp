/*
 * Fills the form from the stored settings and writes the user's changes back. The check boxes and
 * the exporter folder are stored as soon as they change, while the grid colours wait for OK, which
 * also redraws the open shape editors. The on_ slots are connected by setupUi through their names,
 * so a widget renamed in the form loses its slot without a compile error. The height of the
 * consent text is fitted again at each show and resize.
 */
#include "preferences.h"
#include "ui_preferences.h"

#include "filelook.h"
#include "gapplicationhooks.h"
#include "gfiledialog.h"
#include "globalsettings.h"
#include "gurlprovider.h"
#include "metrics.h"
#include "shapeeditorscene.h"

#include <QApplication>
#include <QGraphicsView>
#include <QLabel>
#include <QLayout>
#include <QSet>
#include <QToolButton>
#include <QToolTip>

namespace {

const QString gridColor1Key = QStringLiteral("gridColor1");
const QString gridColor2Key = QStringLiteral("gridColor2");
const QString customExporterPathKey = QStringLiteral("customExporterPath");
constexpr uint defaultGridColor1 = 0xffffffff;
constexpr uint defaultGridColor2 = 0xffc4c4c4;

// The fallback applies when the key is missing; a stored value that is no number reads as 0, which
// is fully transparent black.
QColor storedColor(const GlobalSettings &settings, const QString &key, uint fallback)
{
    return QColor::fromRgba(settings.value(key, fallback).toUInt());
}

// Forces the alpha byte to 255, so that the grid is stored without transparency: 0x80123456
// becomes 0xff123456.
uint opaqueArgb(const QColor &color)
{
    return uint(color.rgb()) | 0xff000000u;
}

// Empty when no URL provider is set; the consent text then has no link target.
QString privacyPolicyLink()
{
    const QSharedPointer<GUrlProvider> links = GApplicationHooks::instance().currentUrlProvider();
    return links ? links->redirectUrl(QStringLiteral("privacy-policy"), {}).toString()
                 : QString();
}

// Scenes read the grid colours when they build their background; rebuild every scene that a
// view shows, so that new colours appear without reopening the body.
void refreshOpenEditorScenes()
{
    // A set, because several views may show the same scene, which needs only one rebuild.
    QSet<ShapeEditorScene *> scenes;
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *view = qobject_cast<QGraphicsView *>(widget)) {
            if (auto *scene = qobject_cast<ShapeEditorScene *>(view->scene()))
                scenes.insert(scene);
        }
    }
    for (ShapeEditorScene *scene : std::as_const(scenes))
        scene->updateImage();
}

} // namespace

void Preferences::fitConsentText()
{
    QLabel *label = m_ui->trackingDescriptionLabel;
    const QWidget *page = m_ui->tab_2;
    // The page may be hidden behind the other tab: its width is the stack's.
    const QMargins margins = page->layout()->contentsMargins();
    // With a stack 400 wide and margins of 9 on both sides, the label gets 382.
    const int width = m_ui->tabWidget->currentWidget()->width() - margins.left() - margins.right();
    if (width <= 0)
        return;
    // heightForWidth gives -1 for a label whose height does not depend on its width. Setting the
    // height can resize the dialog and lead back here through resizeEvent; an unchanged height
    // ends that round.
    const int needed = label->heightForWidth(width);
    if (needed > 0 && needed != label->minimumHeight())
        label->setMinimumHeight(needed);
}

void Preferences::showEvent(QShowEvent *event)
{
    // Lays the dialog out before it is first visible, so that fitConsentText measures the real
    // width and not a provisional one.
    layout()->activate();
    fitConsentText();
    QDialog::showEvent(event);
}

void Preferences::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    fitConsentText();
}

Preferences::Preferences(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::Preferences)
{
    m_ui->setupUi(this);

    const GlobalSettings settings;
    // One pass, so that neither the identifier nor the link can change the other's placeholder.
    const QString consent =
        m_ui->trackingDescriptionLabel->text().arg(settings.statisticsUuid(), privacyPolicyLink());
    m_ui->trackingDescriptionLabel->setText(consent);
    m_ui->sendStatisticsCheckBox->setToolTip(consent);

    // setChecked does not emit clicked, so filling the check boxes stores nothing.
    m_ui->autoUpdatesCheckBox->setChecked(settings.autoUpdatesEnabled());
    m_ui->includeBetaUpdatesCheckBox->setChecked(settings.betaUpdatesEnabled());

    // A running Metrics object knows the current state; the stored setting counts only without
    // one. The slot of this check box makes the same choice when it writes.
    const Metrics *metrics = Metrics::instance();
    m_ui->sendStatisticsCheckBox->setChecked(metrics ? metrics->isEnabled()
                                                     : settings.sendStatisticsEnabled());

    // Filling the field stores the same value again, which is harmless.
    m_ui->customExporterLineEdit->setText(settings.customExporterPath());

    m_ui->gridColor1->setColor(storedColor(settings, gridColor1Key, defaultGridColor1));
    m_ui->gridColor2->setColor(storedColor(settings, gridColor2Key, defaultGridColor2));
}

Preferences::~Preferences()
{
    delete m_ui;
}

void Preferences::on_customExporterButton_clicked()
{
    // The chooser asks about the folder it starts in on this thread: that folder answers first.
    FileLook::chooserStart(
            this, m_ui->customExporterLineEdit->text(),
            [this](const QString &start) {
                const QString folder = GFileDialog::getExistingDirectory(
                        this, QStringLiteral("Select custom exporter base directory"), start, QFileDialog::ShowDirsOnly);
                // Cancelling the chooser gives an empty name and keeps the folder as it was.
                if (folder.isEmpty())
                    return;
                m_ui->customExporterLineEdit->setText(folder);
                // setText emits textChanged, and so stores the folder, only when the text differs;
                // this line stores it in either case.
                GlobalSettings().setValue(customExporterPathKey, folder);
            },
            [this](const QString &path) {
                // The dialog has no status bar: the words show at the button the user pressed.
                QToolButton *button = m_ui->customExporterButton;
                // The point is the lower left corner of the button, in the screen coordinates that
                // showText expects.
                QToolTip::showText(button->mapToGlobal(QPoint(0, button->height())), FileLook::silenceText(path), button);
            });
}

void Preferences::on_customExporterLineEdit_textChanged(const QString &text)
{
    // Runs for every keystroke, so the stored path can be an unfinished one while the user types.
    GlobalSettings().setValue(customExporterPathKey, text);
}

void Preferences::on_includeBetaUpdatesCheckBox_clicked(bool checked)
{
    GSettings().setBetaUpdatesEnabled(checked);
}

void Preferences::on_autoUpdatesCheckBox_clicked(bool checked)
{
    GSettings().setAutoUpdatesEnabled(checked);
}

void Preferences::on_sendStatisticsCheckBox_clicked(bool checked)
{
    if (Metrics *metrics = Metrics::instance())
        metrics->setEnabled(checked);
    else
        GSettings().setSendStatisticsEnabled(checked);
}

void Preferences::on_okButton_clicked()
{
    {
        // The colours are written, and the settings object is gone, before the scenes are told to
        // rebuild with them.
        GlobalSettings settings;
        settings.setValue(gridColor1Key, opaqueArgb(m_ui->gridColor1->color()));
        settings.setValue(gridColor2Key, opaqueArgb(m_ui->gridColor2->color()));
    }
    refreshOpenEditorScenes();
    // The result 0 equals QDialog::Rejected, so the caller cannot tell OK from Escape by it.
    done(0);
}
