#ifndef GENERICPARAMETERWIDGETS_H
#define GENERICPARAMETERWIDGETS_H

#include "gbiteditor.h"
#include "gcheckbox.h"
#include "gcombobox.h"
#include "gdoublespinbox.h"
#include "glineedit.h"
#include "gspinbox.h"
#include "gspinboxuint.h"

#include <QList>
#include <QVariant>

class ElementListModel;
class GenericDataProvider;
class QLabel;
struct ExporterParameter;

// The part every exporter-parameter widget shares: the parameter it edits and the values it is
// bound to. Deleting through this part deletes the whole widget; parameters and providers belong
// to others.
class GenericParameterHelper
{
public:
    GenericParameterHelper(ExporterParameter *parameter, QLabel *label);
    virtual ~GenericParameterHelper();

    virtual void setDataProvider(GenericDataProvider *provider);

    ExporterParameter *parameter() const { return m_parameter; }
    GenericDataProvider *dataProvider() const { return m_provider; }
    QLabel *label() const { return m_label; }

protected:
    // Binds, enables the widget and its label, and reads the stored value or the exporter's
    // default; with no provider (as every widget starts), disables both and returns null.
    QVariant bind(QWidget *widget, GenericDataProvider *provider) const;
    // Filling a widget from the document must not write back into the document.
    void beginLoad(GenericDataProvider *provider);
    void endLoad(GenericDataProvider *provider);
    // Binds the provider and, with one, shows its value through show(const QVariant &) while
    // loading.
    template <typename Show>
    void load(QWidget *widget, GenericDataProvider *provider, Show show)
    {
        m_provider = provider;
        const QVariant value = bind(widget, provider);
        if (!provider)
            return;
        beginLoad(provider);
        show(value);
        endLoad(provider);
    }
    void writeValue(const QVariant &value) const;

    ExporterParameter *m_parameter;
    GenericDataProvider *m_provider = nullptr;
    QLabel *m_label;
    bool m_loading = false;
};

// "int": the whole int range.
class GenericSpinBox : public GSpinBoxInt, public GenericParameterHelper
{
    Q_OBJECT
public:
    GenericSpinBox(QWidget *panel, QLabel *label, ExporterParameter *parameter);
    void setDataProvider(GenericDataProvider *provider) override;
public slots:
    void updateValue(int value);
};

// "uint" and "uint16": the whole range of the type, 0 to 4294967295 or 65535, shown, stepped and
// stored as unsigned values.
class GenericUIntSpinBox : public GSpinBoxUInt, public GenericParameterHelper
{
    Q_OBJECT
public:
    GenericUIntSpinBox(QWidget *panel, QLabel *label, ExporterParameter *parameter);
    void setDataProvider(GenericDataProvider *provider) override;
public slots:
    void updateValue(uint value);
};

class GenericDoubleSpinBox : public GDoubleSpinBox, public GenericParameterHelper
{
    Q_OBJECT
public:
    GenericDoubleSpinBox(QWidget *panel, QLabel *label, ExporterParameter *parameter);
    void setDataProvider(GenericDataProvider *provider) override;
public slots:
    void updateValue(double value);
};

class GenericCheckBox : public GCheckBox, public GenericParameterHelper
{
    Q_OBJECT
public:
    GenericCheckBox(QWidget *panel, QLabel *label, ExporterParameter *parameter);
    void setDataProvider(GenericDataProvider *provider) override;
public slots:
    void updateValue(bool value);
};

class GenericComboBox : public GComboBox, public GenericParameterHelper
{
    Q_OBJECT
public:
    GenericComboBox(QWidget *panel, QLabel *label, ExporterParameter *parameter);
    void setDataProvider(GenericDataProvider *provider) override;
public slots:
    void updateValue();
};

class GenericLineEdit : public GLineEdit, public GenericParameterHelper
{
    Q_OBJECT
public:
    GenericLineEdit(QWidget *panel, QLabel *label, ExporterParameter *parameter);
    void setDataProvider(GenericDataProvider *provider) override;
    void updateValue(const QString &text);
};

// A "bitfield" parameter with the bit-mask parameters that follow it as value columns; the bit
// names are global values of the project.
class GenericBitField : public GBitEditor, public GenericParameterHelper
{
    Q_OBJECT
public:
    GenericBitField(QWidget *panel, ExporterParameter *parameter, ElementListModel *project);
    void setDataProvider(GenericDataProvider *provider) override;
    void addParameter(ExporterParameter *member);
    QList<ExporterParameter *> members() const { return m_members; }
public slots:
    void updateValue(int column, uint value);
    void updateLabels(const QStringList &list);
private:
    QList<ExporterParameter *> m_members;
    ElementListModel *m_project;
};

#endif
