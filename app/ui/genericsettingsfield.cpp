/*
 * Builds the input rows of a side-bar panel from a list of exporter parameters and points them all
 * at one set of values. setParameters() deletes the old widgets and makes new ones, chosen by
 * parameter type. The new ones start unbound and disabled, so setGenericDataProvider() or
 * refreshData() has to follow before they show or store a value.
 */
#include "genericsettingsfield.h"

#include "exporterparameter.h"
#include "genericparameterwidgets.h"
#include "glogstream.h"
#include "gsidebarbox.h"

#include <QGridLayout>
#include <QLabel>

namespace {

// Two equal limits mean no range: 0 and 0 add nothing to the tool tip, 0 and 10 add both Min and
// Max.
bool hasRange(const QVariant &value, const QVariant &other)
{
    return !value.isNull() && value != other;
}

} // namespace

GenericSettingsField::GenericSettingsField(GSideBarBox *box)
    : QWidget(box)
    , m_grid(new QGridLayout(this))
    , m_box(box)
{
    m_grid->setSpacing(6);
    box->setContent(this);
}

void GenericSettingsField::setParameters(const QList<ExporterParameter *> &params, ElementListModel *model)
{
    m_parameters = params;
    // Deleted widgets leave the grid by themselves, so the rows can be filled again from 0.
    qDeleteAll(m_helpers);
    m_helpers.clear();
    qDeleteAll(m_labels);
    m_labels.clear();

    int row = 0;
    GenericBitField *bitField = nullptr;
    for (ExporterParameter *p : params) {
        if (p->isBitfield && p->type == QLatin1String("bitfield")) {
            bitField = new GenericBitField(this, p, model);
            // The editor spans both columns and has no QLabel, so m_labels can be shorter than
            // m_helpers; never pair the two by index.
            m_grid->addWidget(bitField, row, 0, 1, 2);
            bitField->show();
            m_helpers.append(bitField);
            ++row;
            continue;
        }
        if (p->isBitfield) {
            // A mask without its bit-field editor has nowhere to be shown.
            if (bitField)
                bitField->addParameter(p);
            continue;
        }
        // An ordinary parameter ends the group: with a bitfield, mask A, an int and mask B in this
        // order, the editor gets A alone.
        bitField = nullptr;

        auto *label = new QLabel(p->displayName, this);
        label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QString defaultText = p->defaultValue.toString();
        QWidget *widget = nullptr;
        GenericParameterHelper *helper = nullptr;
        if (p->type == QLatin1String("float")) {
            auto *spinBox = new GenericDoubleSpinBox(this, label, p);
            spinBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            // Four significant digits for the tool tip only: 0.123456 reads 0.1235.
            defaultText = QString::number(p->defaultValue.toDouble(), 'g', 4);
            widget = spinBox;
            helper = spinBox;
        } else if (p->type == QLatin1String("int")) {
            auto *spinBox = new GenericSpinBox(this, label, p);
            spinBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            widget = spinBox;
            helper = spinBox;
        } else if (p->type == QLatin1String("uint") || p->type == QLatin1String("uint16")) {
            auto *spinBox = new GenericUIntSpinBox(this, label, p);
            spinBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            widget = spinBox;
            helper = spinBox;
        } else if (p->type == QLatin1String("bool")) {
            auto *checkBox = new GenericCheckBox(this, label, p);
            checkBox->setMaximumWidth(checkBox->sizeHint().width());
            widget = checkBox;
            helper = checkBox;
        } else if (p->type == QLatin1String("enum")) {
            auto *comboBox = new GenericComboBox(this, label, p);
            widget = comboBox;
            helper = comboBox;
        } else {
            // An unknown type is logged but still gets a text field, so its value can be seen and
            // edited as a string.
            if (p->type != QLatin1String("string"))
                G_WARN("GenericSettingsField") << "unsupported parameter type:" << p->type;
            auto *lineEdit = new GenericLineEdit(this, label, p);
            widget = lineEdit;
            helper = lineEdit;
        }
        label->setBuddy(widget);

        // The arg() with three strings fills all places in one pass, so a "%1" within a
        // description stays as it is.
        QString toolTip = QStringLiteral("<h2>%1</h2>%2<br/><br/>Default: %3")
                              .arg(p->displayName, p->description, defaultText);
        if (hasRange(p->minValue, p->maxValue))
            toolTip += QStringLiteral(" Min: %1").arg(p->minValue.toString());
        if (hasRange(p->maxValue, p->minValue))
            toolTip += QStringLiteral(" Max: %1").arg(p->maxValue.toString());
        widget->setToolTip(toolTip);
        label->setToolTip(toolTip);

        m_helpers.append(helper);
        m_labels.append(label);
        m_grid->addWidget(label, row, 0);
        m_grid->addWidget(widget, row, 1);
        // Widgets made while the panel is on screen stay hidden unless shown.
        label->show();
        widget->show();
        ++row;
    }

    // Counts inputs, not parameters: a list holding only masks without an editor hides the box
    // too.
    m_box->setVisible(!m_helpers.isEmpty());
    emit layoutChanged();
}

void GenericSettingsField::setGenericDataProvider(GenericDataProvider *provider)
{
    m_provider = provider;
    for (GenericParameterHelper *helper : std::as_const(m_helpers))
        helper->setDataProvider(provider);
}

void GenericSettingsField::refreshData()
{
    // Binding the same provider again rereads the values; GenericLineEdit recognises this as a
    // reload and keeps its cursor.
    setGenericDataProvider(m_provider);
}
