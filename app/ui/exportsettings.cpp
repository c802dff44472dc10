/*
 * Lets the user pick a project's exporter and keeps the combo box, the download link and the
 * project in step. A choice in the box, the delayed initial setup and a project whose exporter is
 * listed all end in applyExporter(), which sets the link, hands the exporter to the model and
 * emits exporterChanged. Of these, only a choice by the user marks the project as modified here.
 */
#include "exportsettings.h"
#include "ui_exportsettings.h"

#include "elementlistmodel.h"
#include "exporter.h"
#include "exporterregistry.h"
#include "urlprovider.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>

ExportSettings::ExportSettings(QWidget *parent)
    : QWidget(parent)
    , m_ui(new Ui::ExportSettings)
{
    qRegisterMetaType<Exporter *>();
    m_ui->setupUi(this);

    const ExporterRegistry::Map exporters = ExporterRegistry::instance();
    QStringList names = exporters.keys();
    std::sort(names.begin(), names.end(), [&exporters](const QString &a, const QString &b) {
        return exporters.value(a)->displayName() < exporters.value(b)->displayName();
    });
    // The box shows the display name and carries the registry name as item data. Lookups go by the
    // data, so two exporters may share a display name.
    for (const QString &name : std::as_const(names))
        m_ui->exporterComboBox->addItem(exporters.value(name)->displayName(), name);

    // Runs from the event loop, after the constructor has returned, so receivers connected right
    // after construction still get the first exporterChanged.
    QTimer::singleShot(1, this, &ExportSettings::initialSetup);
}

ExportSettings::~ExportSettings()
{
    delete m_ui;
}

void ExportSettings::setModel(ElementListModel *model)
{
    m_model = model;
    if (!model)
        return;

    if (model->exporterName().isEmpty()) {
        // A project without an exporter takes the one the box shows.
        const QString name = m_ui->exporterComboBox->currentData().toString();
        Exporter *exporter = ExporterRegistry::findByName(name);
        model->setExporter(exporter);
        emit exporterChanged(exporter);
    }

    // Read only now, so that the loop also finds an exporter assigned just above; applyExporter()
    // then signals it a second time.
    const QString projectExporter = model->exporterName();
    for (int i = 0; i < m_ui->exporterComboBox->count(); ++i) {
        if (m_ui->exporterComboBox->itemData(i).toString() == projectExporter) {
            m_ui->exporterComboBox->setCurrentIndex(i);
            // setCurrentIndex() does not emit activated, so the exporter is applied by hand, with
            // false because opening a project is no edit.
            applyExporter(i, false);
            return;
        }
    }

    // Reached when no entry carries the project's exporter name. Nothing is applied, so the link
    // and the model's exporter stay as they were.
    QMessageBox::warning(this, QStringLiteral("Unknown exporter"),
                         QStringLiteral("The exporter this file was created with %1 (%2) is not available "
                                        "on this system!")
                             .arg(model->exporterDisplayName(), projectExporter),
                         QMessageBox::Ok);
}

void ExportSettings::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A rich-text label takes its link colour when the text is set, so it is set again for
    // the new palette.
    if (event->type() == QEvent::PaletteChange) {
        const QString link = m_ui->downloadLabel->text();
        // QLabel ignores a setText() with the text it already holds, so the label is emptied
        // first.
        m_ui->downloadLabel->clear();
        m_ui->downloadLabel->setText(link);
    }
}

void ExportSettings::initialSetup()
{
    applyExporter(m_ui->exporterComboBox->currentIndex(), false);
}

void ExportSettings::on_exporterComboBox_activated(int index)
{
    // The activated signal comes from the user's action alone, also when the same entry is picked
    // again.
    applyExporter(index, true);
}

void ExportSettings::applyExporter(int index, bool chosenByUser)
{
    // An empty box reports index -1.
    if (index < 0)
        return;
    const QString name = m_ui->exporterComboBox->itemData(index).toString();
    Exporter *exporter = ExporterRegistry::findByName(name);

    const UrlProvider links(QCoreApplication::applicationName());
    m_ui->downloadLabel->setText(QStringLiteral("<a href='%1'>Download loader code</a>")
                                     .arg(links.loaderCodeUrl(name).toString()));

    if (m_model) {
        // The choice is saved with the project, so a different exporter is an unsaved change.
        if (chosenByUser && m_model->exporter() != exporter)
            m_model->setModified(true);
        // Comes after the comparison, which needs the previous exporter: picking the same entry
        // again leaves the project unmodified.
        m_model->setExporter(exporter);
    }
    emit exporterChanged(exporter);
}
