/*
 * Lays out bit names, check boxes, hexadecimal fields and buttons in one grid and keeps boxes and
 * field of a column in step. The check boxes are the only store of a column's value: a clicked box
 * rewrites the field, typed text sets the boxes, and a button or the owner goes through setValue,
 * which does both. Signal mappers turn the sender into its column index, so one slot serves all
 * columns. Names travel apart from the values, through setLabels and labelsChanged.
 */
#include "gbiteditor.h"

#include <QCheckBox>
#include <algorithm>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalMapper>
#include <QToolButton>

namespace {
int hexDigits(int bitCount)
{
    // Rounds up to whole digits: 16 bits give 19 / 4 = 4, 17 bits give 20 / 4 = 5.
    return (bitCount + 3) / 4;
}
}

void stackAboveLeftNeighbour(QGridLayout *grid, int row, int column, QWidget *widget)
{
    QLayoutItem *item = grid->itemAtPosition(row, column);
    QWidget *neighbour = item ? item->widget() : nullptr;
    if (!neighbour)
        return;
    // The first call puts the widget next to its neighbour in the stacking order, the second moves
    // the neighbour beneath it. The widget so ends directly above that neighbour, not above all
    // its siblings. Both must have the same parent, which here is the editor.
    widget->stackUnder(neighbour);
    neighbour->stackUnder(widget);
}

void setHexFieldWidth(QLineEdit *edit, int bitCount)
{
    const QFontMetrics metrics(edit->font());
    edit->setMaxLength(hexDigits(bitCount));
    // The sample is four digits, the width of 16 bits, and is scaled by the bit count: 32 bits get
    // twice its advance, plus 6 pixels. Multiplying before the division keeps the integer result
    // from being cut to 0 below 16 bits.
    edit->setMinimumWidth(bitCount * metrics.horizontalAdvance(QStringLiteral("ffff")) / 16 + 6);
    edit->setMaximumWidth(bitCount * metrics.horizontalAdvance(QStringLiteral("DDDD")) / 16 + 6);
}

GBitEditor::GBitEditor(QWidget *parent, int valueColumns, int bitCount)
    : QWidget(parent)
    , m_grid(new QGridLayout)
    , m_columnCount(valueColumns)
    , m_bitCount(bitCount)
{
    m_grid->setSpacing(1);
    m_grid->setColumnStretch(0, 10);
    setLayout(m_grid);

    // The mappers must exist before createNameColumn runs, because createColumn registers its
    // widgets with them.
    m_allMapper = new QSignalMapper(this);
    m_noneMapper = new QSignalMapper(this);
    m_inverseMapper = new QSignalMapper(this);
    m_bitMapper = new QSignalMapper(this);
    m_textMapper = new QSignalMapper(this);
    connect(m_allMapper, &QSignalMapper::mappedInt, this, &GBitEditor::allButtonPressed);
    connect(m_noneMapper, &QSignalMapper::mappedInt, this, &GBitEditor::noneButtonPressed);
    connect(m_inverseMapper, &QSignalMapper::mappedInt, this, &GBitEditor::inverseButtonPressed);
    connect(m_bitMapper, &QSignalMapper::mappedInt, this, &GBitEditor::bitChanged);
    connect(m_textMapper, &QSignalMapper::mappedInt, this, &GBitEditor::lineEditChanged);

    createNameColumn(valueColumns);
}

GBitEditor::~GBitEditor()
{
    // Deleting the layout leaves its widgets alive, since they are children of the editor. Each
    // child deleted here drops out of the editor's child list, so QWidget does not delete it a
    // second time. The buttons and the captions of the hexadecimal row are in no list and go with
    // QWidget.
    delete m_grid;
    delete m_allMapper;
    delete m_noneMapper;
    delete m_inverseMapper;
    delete m_bitMapper;
    delete m_textMapper;
    qDeleteAll(m_headers);
    qDeleteAll(m_nameFields);
    for (const QList<QCheckBox *> &column : std::as_const(m_boxes))
        qDeleteAll(column);
    qDeleteAll(m_valueFields);
}

void GBitEditor::createNameColumn(int valueColumns)
{
    auto *header = new QLabel(tr("Bit's name"), this);
    m_grid->addWidget(header, 0, 0);
    m_headers.append(header);

    for (int i = 0; i < m_bitCount; ++i) {
        auto *name = new QLineEdit(this);
        // An unnamed bit shows its number as a hint, not as a name: the owner keeps only names
        // the user gave.
        name->setPlaceholderText(QStringLiteral("bit_%1").arg(i));
        name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_grid->addWidget(name, i + 1, 0);
        m_nameFields.append(name);
        connect(name, &QLineEdit::textEdited, this, &GBitEditor::labelEdited);
    }

    // The value columns come after the names, so that the first one finds the name fields as its
    // left neighbours.
    for (int n = 0; n < valueColumns; ++n)
        createColumn(n);
}

void GBitEditor::createColumn(int column)
{
    // Grid column 0 holds the names, so value column 0 sits in grid column 1. Row 0 is the title
    // and bit i is in row i + 1; with 16 bits the boxes fill rows 1 to 16, the hexadecimal field
    // is in row 18 and the buttons in rows 20 to 22.
    const int k = column + 1;
    const int b = m_bitCount;
    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignVCenter;

    auto *header = new QLabel(QString(), this);
    // A column is never narrower than its title, and neighbouring titles keep a gap.
    header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    header->setContentsMargins(3, 0, 3, 0);
    m_grid->addWidget(header, 0, k, centred);
    m_headers.append(header);
    m_grid->setColumnStretch(k, 5);

    QList<QCheckBox *> boxes;
    for (int i = 0; i < b; ++i) {
        auto *box = new QCheckBox(this);
        m_grid->addWidget(box, i + 1, k, centred);
        stackAboveLeftNeighbour(m_grid, i + 1, k - 1, box);
        boxes.append(box);
        m_bitMapper->setMapping(box, column);
        // clicked comes from the user only; toggled would also fire for each box that
        // setValueInBoxes changes and report half-set values.
        connect(box, &QCheckBox::clicked, m_bitMapper, qOverload<>(&QSignalMapper::map));
    }
    m_boxes.append(boxes);

    m_grid->addWidget(new QLabel(QStringLiteral("value (hex)"), this), b + 2, 0);

    auto *field = new QLineEdit(this);
    setHexFieldWidth(field, b);
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_grid->addWidget(field, b + 2, k);
    stackAboveLeftNeighbour(m_grid, b + 2, k - 1, field);
    m_textMapper->setMapping(field, column);
    // textEdited stays silent on setText, so the text written by setValue or bitChanged does not
    // come back as input.
    connect(field, &QLineEdit::textEdited, m_textMapper, qOverload<>(&QSignalMapper::map));
    m_valueFields.append(field);

    const struct {
        QString text;
        QSignalMapper *mapper;
        int row;
    } buttons[] = {
        {tr("All"), m_allMapper, b + 4},
        {tr("None"), m_noneMapper, b + 5},
        {tr("Inv."), m_inverseMapper, b + 6},
    };
    for (const auto &spec : buttons) {
        auto *button = new QToolButton(this);
        button->setText(spec.text);
        m_grid->addWidget(button, spec.row, k);
        // For the first value column the cell to the left is empty in these rows, and the call
        // does nothing.
        stackAboveLeftNeighbour(m_grid, spec.row, k - 1, button);
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        spec.mapper->setMapping(button, column);
        connect(button, &QToolButton::clicked, spec.mapper, qOverload<>(&QSignalMapper::map));
    }
}

void GBitEditor::addColumn()
{
    // The old count is the index of the new column, so it is raised only afterwards.
    createColumn(m_columnCount);
    ++m_columnCount;
}

void GBitEditor::setColumnTitle(int column, const QString &text)
{
    // Entry 0 is the title of the name column, hence the shift by one. The column must exist
    // already.
    m_headers[column + 1]->setText(text);
}

void GBitEditor::setLabels(const QStringList &labels)
{
    // Names past the last bit are ignored, and bits past the end of the list lose their name.
    // setText does not emit textEdited, so loading names does not report them back through
    // labelsChanged.
    for (int i = 0; i < m_bitCount; ++i) {
        const QString text = i < labels.size() ? labels.at(i) : QString();
        // Reloading the names the user is typing must not move the cursor.
        if (m_nameFields[i]->text() != text)
            m_nameFields[i]->setText(text);
    }
}

// The bits the editor has boxes for; "All" and "Inv." never reach past them.
quint32 GBitEditor::bitMask() const
{
    // Shifting a 32-bit value by 32 is undefined, so the full mask is a case of its own. Below
    // that, 16 bits give 0x10000 - 1 = 0xFFFF.
    if (m_bitCount >= 32)
        return 0xFFFFFFFFu;
    if (m_bitCount <= 0)
        return 0;
    return (quint32(1) << m_bitCount) - 1;
}

QString GBitEditor::hexText(quint32 value) const
{
    // Four digits for 16 bits, eight for 32; other counts as many as their field holds.
    const int width = std::max(1, hexDigits(m_bitCount));
    return QStringLiteral("%1").arg(value, width, 16, QLatin1Char('0'));
}

void GBitEditor::setValue(int column, quint32 value)
{
    // An owner may answer valueChanged by calling setValue with the same value; this return ends
    // that loop.
    if (value == getValueFromBoxes(column))
        return;
    setValueInBoxes(column, value);
    m_valueFields[column]->setText(hexText(value));
    emit valueChanged(column, value);
}

void GBitEditor::setValueInBoxes(int column, quint32 value)
{
    const QList<QCheckBox *> &boxes = m_boxes.at(column);
    // Box i stands for bit i, lowest first: 5 checks boxes 0 and 2. setChecked emits no clicked,
    // so bitChanged does not run in between.
    for (int i = 0; i < m_bitCount; ++i) {
        boxes[i]->setChecked(value & 1u);
        value >>= 1;
    }
}

quint32 GBitEditor::getValueFromBoxes(int column)
{
    const QList<QCheckBox *> &boxes = m_boxes.at(column);
    quint32 value = 0;
    // Goes from the highest bit down, doubling at each step: with boxes 0 and 2 checked the value
    // runs 1, 2, 5.
    for (int i = m_bitCount - 1; i >= 0; --i)
        value = value * 2 + (boxes[i]->checkState() == Qt::Checked ? 1u : 0u);
    return value;
}

void GBitEditor::allButtonPressed(int column)
{
    setValue(column, bitMask());
}

void GBitEditor::noneButtonPressed(int column)
{
    setValue(column, 0);
}

void GBitEditor::inverseButtonPressed(int column)
{
    // The complement also sets the bits above the editor's own, and the mask removes them: with 16
    // bits 0x00FF becomes 0xFFFFFF00, then 0xFF00.
    setValue(column, ~getValueFromBoxes(column) & bitMask());
}

void GBitEditor::bitChanged(int column)
{
    // The click has already changed the box, so setValue would see no difference and return
    // without updating the field or reporting.
    const quint32 value = getValueFromBoxes(column);
    m_valueFields[column]->setText(hexText(value));
    emit valueChanged(column, value);
}

void GBitEditor::lineEditChanged(int column)
{
    bool ok = false;
    // Empty text or text that is not hexadecimal counts as 0. The field itself is not rewritten,
    // so the user's cursor and half-typed digits stay as they are.
    quint32 value = m_valueFields[column]->text().toUInt(&ok, 16);
    if (!ok)
        value = 0;
    // Digits beyond the editor's bits have no box; report what the boxes hold.
    value &= bitMask();
    setValueInBoxes(column, value);
    emit valueChanged(column, value);
}

void GBitEditor::labelEdited()
{
    QStringList labels;
    for (const QLineEdit *name : std::as_const(m_nameFields))
        labels.append(name->text());
    // Only trailing empty names go, as the position in the list is the bit number: "a", "", "c",
    // "" is reported as "a", "", "c".
    while (!labels.isEmpty() && labels.last().isEmpty())
        labels.removeLast();
    emit labelsChanged(labels);
}
