#include "genericparameterwidgets.h"

#include "elementlistmodel.h"
#include "exporterparameter.h"
#include "genericdataprovider.h"
#include "widgethelpers.h"

#include <QLabel>
#include <QLineEdit>

namespace {

// Every change of a parameter field is already a step of the project's history, so Undo and Redo
// in the field are the project's: a field would otherwise take the keys for its own text history,
// whose undo pushes the older text as one more step.
void leaveUndoToProject(QWidget *field)
{
    installShortcutOverrideEater(field, {QKeySequence::Undo, QKeySequence::Redo});
}

// A field the user is typing in keeps a selection of its whole value over a reload (Return
// selects it, and an undo then changes the value): typing goes on over the whole new value.
class KeptSelection
{
public:
    explicit KeptSelection(QAbstractSpinBox *box)
        : m_box(box)
        , m_whole(box->hasFocus() && !box->text().isEmpty()
                  && box->findChild<QLineEdit *>()->selectedText() == box->text())
    {
    }
    ~KeptSelection()
    {
        if (m_whole)
            m_box->selectAll();
    }

private:
    QAbstractSpinBox *m_box;
    bool m_whole;
};

} // namespace

GenericParameterHelper::GenericParameterHelper(ExporterParameter *parameter, QLabel *label)
    : m_parameter(parameter)
    , m_label(label)
{
}

GenericParameterHelper::~GenericParameterHelper() = default;

void GenericParameterHelper::setDataProvider(GenericDataProvider *provider)
{
    m_provider = provider;
}

QVariant GenericParameterHelper::bind(QWidget *widget, GenericDataProvider *provider) const
{
    widget->setEnabled(provider != nullptr);
    if (m_label)
        m_label->setEnabled(provider != nullptr);
    return provider ? provider->value(m_parameter->name) : QVariant();
}

void GenericParameterHelper::beginLoad(GenericDataProvider *provider)
{
    m_loading = true;
    provider->setUndoEnabled(false);
}

void GenericParameterHelper::endLoad(GenericDataProvider *provider)
{
    provider->setUndoEnabled(true);
    m_loading = false;
}

void GenericParameterHelper::writeValue(const QVariant &value) const
{
    if (m_loading || !m_provider)
        return;
    m_provider->setValue(m_parameter->name, value);
}

GenericSpinBox::GenericSpinBox(QWidget *panel, QLabel *label, ExporterParameter *parameter)
    : GSpinBoxInt(panel)
    , GenericParameterHelper(parameter, label)
{
    leaveUndoToProject(this);
    setAlignment(Qt::AlignRight);
    connect(this, qOverload<int>(&QSpinBox::valueChanged), this, &GenericSpinBox::updateValue);
    bind(this, nullptr);
}

void GenericSpinBox::setDataProvider(GenericDataProvider *provider)
{
    load(this, provider, [this](const QVariant &value) {
        const KeptSelection selection(this);
        setValue(value.toInt());
    });
}

void GenericSpinBox::updateValue(int value)
{
    writeValue(QVariant(value));
}

GenericUIntSpinBox::GenericUIntSpinBox(QWidget *panel, QLabel *label, ExporterParameter *parameter)
    : GSpinBoxUInt(panel)
    , GenericParameterHelper(parameter, label)
{
    leaveUndoToProject(this);
    setAlignment(Qt::AlignRight);
    if (parameter->type == QLatin1String("uint16"))
        setRange(0, 0xffff);
    connect(this, &GSpinBoxUInt::unsignedValueChanged, this, &GenericUIntSpinBox::updateValue);
    bind(this, nullptr);
}

void GenericUIntSpinBox::setDataProvider(GenericDataProvider *provider)
{
    // A stored value outside the type's range shows as the nearest end; loading writes nothing,
    // so the project keeps it until the user changes the field.
    load(this, provider, [this](const QVariant &value) {
        bool fitsSigned = false;
        const qlonglong number = value.toLongLong(&fitsSigned);
        const KeptSelection selection(this);
        if (fitsSigned)
            setValue(uint(qBound(qlonglong(minimum()), number, qlonglong(maximum()))));
        else
            setValue(uint(qMin(value.toULongLong(), qulonglong(maximum()))));
    });
}

void GenericUIntSpinBox::updateValue(uint value)
{
    // A "uint16" fits an int and is stored as one, as every other parameter of at most 31 bits.
    if (parameter()->type == QLatin1String("uint16"))
        writeValue(QVariant(int(value)));
    else
        writeValue(QVariant(value));
}

GenericDoubleSpinBox::GenericDoubleSpinBox(QWidget *panel, QLabel *label, ExporterParameter *parameter)
    : GDoubleSpinBox(panel)
    , GenericParameterHelper(parameter, label)
{
    leaveUndoToProject(this);
    connect(this, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &GenericDoubleSpinBox::updateValue);
    bind(this, nullptr);
}

void GenericDoubleSpinBox::setDataProvider(GenericDataProvider *provider)
{
    load(this, provider, [this](const QVariant &value) {
        const KeptSelection selection(this);
        setValueAndFitWidth(value.toDouble());
    });
}

void GenericDoubleSpinBox::updateValue(double value)
{
    writeValue(QVariant(value));
}

GenericCheckBox::GenericCheckBox(QWidget *panel, QLabel *label, ExporterParameter *parameter)
    : GCheckBox(panel)
    , GenericParameterHelper(parameter, label)
{
    connect(this, &QAbstractButton::toggled, this, &GenericCheckBox::updateValue);
    bind(this, nullptr);
}

void GenericCheckBox::setDataProvider(GenericDataProvider *provider)
{
    load(this, provider, [this](const QVariant &value) { setChecked(value.toBool()); });
}

void GenericCheckBox::updateValue(bool value)
{
    writeValue(QVariant(value));
}

GenericComboBox::GenericComboBox(QWidget *panel, QLabel *label, ExporterParameter *parameter)
    : GComboBox(panel)
    , GenericParameterHelper(parameter, label)
{
    for (const auto &entry : parameter->enumValues)
        addItem(entry.second.isEmpty() ? entry.first : entry.second, entry.first);
    connect(this, &GComboBox::valueChanged, this, &GenericComboBox::updateValue);
    bind(this, nullptr);
}

void GenericComboBox::setDataProvider(GenericDataProvider *provider)
{
    load(this, provider, [this](const QVariant &value) {
        setCurrentIndex(findData(value.toString(), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
    });
}

void GenericComboBox::updateValue()
{
    if (currentIndex() >= 0)
        writeValue(currentData(Qt::UserRole).toString());
}

GenericLineEdit::GenericLineEdit(QWidget *panel, QLabel *label, ExporterParameter *parameter)
    : GLineEdit(panel)
    , GenericParameterHelper(parameter, label)
{
    leaveUndoToProject(this);
    connect(this, &GLineEdit::stringValueChanged, this, [this](const QString &text) { updateValue(text); });
    bind(this, nullptr);
}

void GenericLineEdit::setDataProvider(GenericDataProvider *provider)
{
    const bool reload = provider && provider == m_provider;
    m_provider = provider;
    const QVariant value = bind(this, provider);
    if (!provider)
        return;
    // Reloading the text the user is typing must not move the cursor or drop the field's own
    // undo; a reloaded text that did change (an undo) keeps the cursor where it was, as far as
    // the text reaches.
    const QString text = value.toString();
    if (this->text() == text)
        return;
    const int cursor = cursorPosition();
    beginLoad(provider);
    setText(text);
    endLoad(provider);
    if (reload)
        setCursorPosition(qMin(cursor, int(text.size())));
}

void GenericLineEdit::updateValue(const QString &text)
{
    writeValue(text);
}

GenericBitField::GenericBitField(QWidget *panel, ExporterParameter *parameter, ElementListModel *project)
    : GBitEditor(panel, 0, parameter->bitfieldSize)
    , GenericParameterHelper(parameter, nullptr)
    , m_project(project)
{
    connect(this, &GBitEditor::valueChanged, this,
            [this](int column, quint32 value) { updateValue(column, value); });
    connect(this, &GBitEditor::labelsChanged, this, &GenericBitField::updateLabels);
    bind(this, nullptr);
}

void GenericBitField::addParameter(ExporterParameter *member)
{
    const int column = m_members.size();
    m_members.append(member);
    addColumn();
    setColumnTitle(column, member->displayName);
    m_loading = true;
    setValue(column, member->defaultValue.toUInt());
    m_loading = false;
}

void GenericBitField::setDataProvider(GenericDataProvider *provider)
{
    load(this, provider, [this, provider](const QVariant &) {
        for (int column = 0; column < m_members.size(); ++column)
            setValue(column, provider->value(m_members.at(column)->name).toUInt());
        if (m_project)
            setLabels(m_project->stringListValue(m_parameter->name));
    });
}

void GenericBitField::updateValue(int column, uint value)
{
    if (m_loading || !m_provider || column < 0 || column >= m_members.size())
        return;
    m_provider->setValue(m_members.at(column)->name, QVariant(value));
}

void GenericBitField::updateLabels(const QStringList &list)
{
    if (m_loading || !m_project)
        return;
    m_project->setStringListValue(m_parameter->name, list);
}
