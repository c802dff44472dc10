#ifndef EXPORTSETTINGS_H
#define EXPORTSETTINGS_H

#include <QWidget>

class ElementListModel;
class Exporter;

namespace Ui {
class ExportSettings;
}

// The exporter choice of a document window, the one source of exporter changes for its panels.
// The project belongs to the window, the exporters to the registry.
class ExportSettings : public QWidget
{
    Q_OBJECT

public:
    explicit ExportSettings(QWidget *parent = nullptr);
    ~ExportSettings() override;

    void setModel(ElementListModel *model);

signals:
    void exporterChanged(Exporter *exporter);

public slots:
    void initialSetup();

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void on_exporterComboBox_activated(int index);

private:
    void applyExporter(int index, bool chosenByUser);

    Ui::ExportSettings *m_ui;
    ElementListModel *m_model = nullptr;
};

#endif
