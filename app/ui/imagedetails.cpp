/*
 * Shows the images, size and anchor point of one body and writes the user's choices back to it.
 * The panel observes the Element given to setElement() and refills its fields in
 * observableChanged(); m_loading and m_updatingAnchor keep a refill from being taken for user
 * input. Anchor fields change the body at once, while finishAnchorEdit() reports the whole edit as
 * one move when it ends. Choosing image files finishes later, through FileLook, so its last step
 * first checks that the same body is still shown.
 */
#include "imagedetails.h"
#include "ui_imagedetails.h"

#include "element.h"
#include "exporter.h"
#include "filetools.h"
#include "filelook.h"
#include "gfiledialog.h"
#include "gmainwindow.h"
#include "svgicon.h"
#include "widgethelpers.h"

ImageDetails::ImageDetails(QWidget *parent)
    : QWidget(parent)
    , m_ui(new Ui::ImageDetails)
{
    m_ui->setupUi(this);
    m_ui->loadImageButton->setIcon(svgIcon(QStringLiteral(":tov_icons/small/plus.svg")));
    m_ui->removeImageButton->setIcon(svgIcon(QStringLiteral(":tov_icons/small/minus.svg")));

    QComboBox *predefined = m_ui->anchorPredefined;
    predefined->clear();
    // Each entry carries its relative anchor, with y growing upwards: 1 is the top edge and 0 the
    // bottom.
    predefined->addItem(QStringLiteral("Top left"), QPointF(0, 1));
    predefined->addItem(QStringLiteral("Top center"), QPointF(0.5, 1));
    predefined->addItem(QStringLiteral("Top right"), QPointF(1, 1));
    predefined->addItem(QStringLiteral("Center left"), QPointF(0, 0.5));
    predefined->addItem(QStringLiteral("Center"), QPointF(0.5, 0.5));
    predefined->addItem(QStringLiteral("Center right"), QPointF(1, 0.5));
    predefined->addItem(QStringLiteral("Bottom left"), QPointF(0, 0));
    predefined->addItem(QStringLiteral("Bottom center"), QPointF(0.5, 0));
    predefined->addItem(QStringLiteral("Bottom right"), QPointF(1, 0));
    // Must stay last and without data: updateAnchorPoint() falls back to the last entry, and
    // on_anchorPredefined_activated() knows it by its missing data.
    predefined->addItem(QStringLiteral("Custom"));

    // Leaves the panel disabled until a body is set.
    setElement(nullptr);
    installWheelEater(predefined);
}

ImageDetails::~ImageDetails()
{
    // The body must not notify a panel that is gone.
    if (m_element)
        m_element->removeObserver(this);
    delete m_ui;
}

void ImageDetails::observableChanged(Observable *)
{
    updateImageList();
    updateAnchorPoint();
}

void ImageDetails::updateImageList()
{
    if (!m_element)
        return;
    QComboBox *files = m_ui->imageFileNameComboBox;
    const QStringList paths = m_element->imageFileNames();
    QStringList shown;
    for (int i = 0; i < files->count(); ++i)
        shown << files->itemData(i).toString();
    // An undo or redo changes the list behind the panel's back; it shows what the body holds.
    if (shown == paths && files->currentData().toString() == m_element->currentImageName()
        && m_ui->width->text() == QString::number(m_element->size().width())
        && m_ui->height->text() == QString::number(m_element->size().height()))
        return;
    // Adding the first item to an empty combo box selects it; without the flag the index slot
    // would make the first image the body's current one.
    m_loading = true;
    files->clear();
    const QStringList names = FileTools::uniqueDisplayNames(paths);
    for (int i = 0; i < paths.size(); ++i)
        files->addItem(names.value(i), paths.at(i));
    // A current image that is not in the list gives -1, which selects nothing.
    files->setCurrentIndex(paths.indexOf(m_element->currentImageName()));
    m_loading = false;
    m_ui->width->setText(QString::number(m_element->size().width()));
    m_ui->height->setText(QString::number(m_element->size().height()));
}

void ImageDetails::setElement(Element *e)
{
    setEnabled(e != nullptr);
    // The same body again is neither counted as a switch nor observed twice; only its image list
    // is brought up to date.
    if (e == m_element) {
        updateImageList();
        return;
    }
    // Lets a pending choice of images notice that the panel has moved on. showElementAfresh()
    // passes here twice and so adds 2.
    ++m_bodiesShown;
    // An anchor typed for the body being left is that body's undo step.
    finishAnchorEdit();
    if (m_element)
        m_element->removeObserver(this);
    // Set only now, as finishAnchorEdit() and removeObserver() above need the body being left.
    m_element = e;
    if (!e)
        return;

    // An empty width never equals a number, so updateImageList() cannot take its early return and
    // fills in the new body. The index -1 signalled by clearing is not written to it.
    m_ui->imageFileNameComboBox->clear();
    m_ui->width->clear();
    e->addObserver(this);
    updateImageList();
    updateAnchorPoint();
}

// setElement() does little for the body already shown, so the way through null forces a full
// refill. It also closes an open anchor edit.
void ImageDetails::showElementAfresh()
{
    Element *e = m_element;
    setElement(nullptr);
    setElement(e);
}

void ImageDetails::on_imageFileNameComboBox_currentIndexChanged(int index)
{
    // With index -1 the path is empty, which clears the tool tip as well.
    const QString path = m_ui->imageFileNameComboBox->itemData(index).toString();
    m_ui->imageFileNameComboBox->setToolTip(path);
    if (!m_loading && m_element && index >= 0)
        m_element->setCurrentImageName(path);
}

void ImageDetails::on_loadImageButton_clicked()
{
    if (!m_element)
        return;
    const QString start = m_ui->imageFileNameComboBox->currentData().toString();
    // Taken at the click, so a switch of bodies at any time until the files have answered is
    // noticed.
    const int shown = m_bodiesShown;
    const auto tell = [this](const QString &path) {
        if (auto *frame = qobject_cast<GMainWindow *>(window()))
            frame->tellSilence(path);
    };
    // The chooser asks about the folder it starts in on this thread, and adding an image reads
    // it: both folders answer first, off it.
    FileLook::chooserStart(this, start, [this, shown, tell](const QString &from) {
        const QStringList files = GFileDialog::getOpenFileNames(this, tr("Open File"), from, tr("Images (*.png *.xpm *.jpg)"));
        if (files.isEmpty())
            return;
        FileLook::await(
                this,
                [files](FileLook::Looker &looker) {
                    // The result is ignored: the call is made for the wait alone, so that a volume
                    // that hangs does so here and not on the window's thread.
                    for (const QString &file : files)
                        looker.isFile(file);
                },
                [this, shown, files] {
                    // Another body is shown now (or none): the images were chosen for that one.
                    if (!m_element || shown != m_bodiesShown)
                        return;
                    for (const QString &file : files)
                        m_element->addImageFile(file);
                    // Of several chosen files the first becomes current; the list cannot be empty
                    // here, as a cancelled chooser returned earlier.
                    m_element->setCurrentImageName(files.first());
                    showElementAfresh();
                },
                tell);
    }, tell);
}

void ImageDetails::on_removeImageButton_clicked()
{
    if (!m_element || m_ui->imageFileNameComboBox->currentIndex() < 0)
        return;
    m_element->removeImageFile(m_ui->imageFileNameComboBox->currentData().toString());
    showElementAfresh();
}

void ImageDetails::exporterChanged(Exporter *exporter)
{
    // Having no exporter hides the anchor fields just as an exporter without anchor points does.
    const bool anchor = exporter && exporter->anchorPointEnabled();
    m_ui->anchorPointSeparator->setVisible(anchor);
    m_ui->anchorPointLabel->setVisible(anchor);
    m_ui->anchorPointsGroup->setVisible(anchor);
    updateAnchorPoint();
    emit layoutChanged();
}

void ImageDetails::updateAnchorPoint()
{
    if (!m_element || !m_element->exporter())
        return;
    // Filling a field sets off its valueChanged slot, which without the flag would write the shown
    // value back as an edit by the user.
    m_updatingAnchor = true;
    const QPointF abs = m_element->exportAnchorPointAbs();
    const QPointF rel = m_element->exportAnchorPointRel();
    m_ui->anchorAbsX->setValueAndFitWidth(abs.x());
    m_ui->anchorAbsY->setValueAndFitWidth(abs.y());
    m_ui->anchorRelX->setValueAndFitWidth(rel.x());
    m_ui->anchorRelY->setValueAndFitWidth(rel.y());

    QComboBox *predefined = m_ui->anchorPredefined;
    // The entries are compared with the body's own relative anchor, not the export one in the
    // fields. A stored (0.5, 1) selects "Top center"; (0.3, 0.5) matches none and leaves the last
    // index, 9, "Custom".
    const QPointF stored = m_element->anchorPointRel();
    int choice = predefined->count() - 1;
    for (int i = 0; i < predefined->count() - 1; ++i) {
        if (predefined->itemData(i).toPointF() == stored) {
            choice = i;
            break;
        }
    }
    predefined->setCurrentIndex(choice);
    m_updatingAnchor = false;
}

// Keeps the anchor from before the first change of an edit; later changes leave it alone. If x
// goes from 10 over 11 and 12 to 13, the start stays 10 and finishAnchorEdit() reports one move
// from 10 to 13. Callers must have checked m_element and call this before changing the anchor.
void ImageDetails::beginAnchorEdit()
{
    if (!m_editStart)
        m_editStart = m_element->anchorPointAbs();
}

void ImageDetails::commitPendingEdit()
{
    finishAnchorEdit();
}

void ImageDetails::finishAnchorEdit()
{
    // Leaving a field without a change also signals editingFinished; no start is recorded then, so
    // nothing happens.
    if (!m_element || !m_editStart)
        return;
    const QPointF start = *m_editStart;
    // Cleared before the move is reported, so a further call finds no open edit and cannot report
    // it twice.
    m_editStart.reset();
    const QPointF end = m_element->anchorPointAbs();
    if (end != start)
        m_element->moveAnchorPointAbs(start, end);
}

void ImageDetails::on_anchorAbsX_valueChanged(double value)
{
    if (m_updatingAnchor || !m_element || !m_element->exporter())
        return;
    beginAnchorEdit();
    // The other coordinate comes from the body rather than its field, which may show a rounded
    // value.
    QPointF point = m_element->exportAnchorPointAbs();
    point.setX(value);
    m_element->setAnchorPointFromView(point);
}

void ImageDetails::on_anchorAbsY_valueChanged(double value)
{
    if (m_updatingAnchor || !m_element || !m_element->exporter())
        return;
    beginAnchorEdit();
    QPointF point = m_element->exportAnchorPointAbs();
    point.setY(value);
    m_element->setAnchorPointFromView(point);
}

void ImageDetails::on_anchorRelX_valueChanged(double value)
{
    if (m_updatingAnchor || !m_element || !m_element->exporter())
        return;
    beginAnchorEdit();
    QPointF point = m_element->exportAnchorPointRel();
    point.setX(value);
    m_element->setAnchorPointRel(point);
}

void ImageDetails::on_anchorRelY_valueChanged(double value)
{
    if (m_updatingAnchor || !m_element || !m_element->exporter())
        return;
    beginAnchorEdit();
    QPointF point = m_element->exportAnchorPointRel();
    point.setY(value);
    m_element->setAnchorPointRel(point);
}

void ImageDetails::on_anchorAbsX_editingFinished()
{
    finishAnchorEdit();
}

void ImageDetails::on_anchorAbsY_editingFinished()
{
    finishAnchorEdit();
}

void ImageDetails::on_anchorRelX_editingFinished()
{
    finishAnchorEdit();
}

void ImageDetails::on_anchorRelY_editingFinished()
{
    finishAnchorEdit();
}

// The activated signal comes from the user only, so the setCurrentIndex() in updateAnchorPoint()
// does not lead here.
void ImageDetails::on_anchorPredefined_activated(int index)
{
    if (!m_element || !m_element->exporter())
        return;
    // A typed edit still open becomes a move of its own, and the choice then starts from where it
    // ended.
    finishAnchorEdit();
    QPointF target;
    const QVariant data = m_ui->anchorPredefined->itemData(index);
    if (data.isValid()) {
        target = data.toPointF();
    } else {
        // "Custom" has no point of its own and takes what the fields show. They hold export
        // coordinates, so the point is made absolute, converted to the body's coordinates and made
        // relative again. "Bottom right" simply takes its (1, 0) from the entry.
        const QPointF exportRel(m_ui->anchorRelX->value(), m_ui->anchorRelY->value());
        target = m_element->absToRel(m_element->fromExportCoordinates(m_element->relToAbs(exportRel)));
    }
    m_element->moveAnchorPointRel(m_element->anchorPointRel(), target);
}

void ImageDetails::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
}
