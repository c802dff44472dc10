#ifndef GENERICSETTINGSFIELD_H
#define GENERICSETTINGSFIELD_H

#include "exporterparameter.h"

#include <QList>
#include <QWidget>

class ElementListModel;
class GenericDataProvider;
class GenericParameterHelper;
class GSideBarBox;
class QGridLayout;
class QLabel;


// One side-bar panel of exporter parameters: a labelled input per parameter, bound to the
// project's, a body's or a fixture's values. It is the content of the box that is its parent;
// the parameters belong to their exporter, the provider to the document.
class GenericSettingsField : public QWidget
{
    Q_OBJECT

public:
    explicit GenericSettingsField(GSideBarBox *box);

    QList<GenericParameterHelper *> parameterWidgets() const { return m_helpers; }
    QList<QLabel *> labels() const { return m_labels; }
    QGridLayout *grid() const { return m_grid; }
    GenericDataProvider *genericDataProvider() const { return m_provider; }

signals:
    void layoutChanged();

public slots:
    void setParameters(const QList<ExporterParameter *> &params, ElementListModel *model);
    void setGenericDataProvider(GenericDataProvider *provider);
    void refreshData();

private:
    QList<ExporterParameter *> m_parameters;
    QList<GenericParameterHelper *> m_helpers;
    QList<QLabel *> m_labels;
    QGridLayout *m_grid;
    GenericDataProvider *m_provider = nullptr;
    GSideBarBox *m_box;
};

#endif
