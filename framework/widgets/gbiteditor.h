#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QSignalMapper;

// Editor of bit masks of 16 or 32 named bits: a column of bit names and one column of check
// boxes, a hexadecimal field and set/clear/invert buttons per edited value. Its owner keeps the
// values and the names; the editor only reports changes. A bit without a name shows its number
// as a placeholder; the names reported reach up to the last named bit, empty for unnamed ones.
class GBitEditor : public QWidget
{
    Q_OBJECT

public:
    GBitEditor(QWidget *parent, int valueColumns, int bitCount);
    ~GBitEditor() override;

    void addColumn();
    void setColumnTitle(int column, const QString &text);
    void setLabels(const QStringList &labels);
    void setValue(int column, quint32 value);

    int columnCount() const { return m_columnCount; }
    int bitCount() const { return m_bitCount; }

signals:
    void valueChanged(int column, quint32 value);
    void labelsChanged(const QStringList &labels);

public slots:
    void allButtonPressed(int column);
    void noneButtonPressed(int column);
    void inverseButtonPressed(int column);
    void bitChanged(int column);
    void labelEdited();
    void lineEditChanged(int column);
    void setValueInBoxes(int column, quint32 value);
    quint32 getValueFromBoxes(int column);

private:
    void createNameColumn(int valueColumns);
    void createColumn(int column);
    quint32 bitMask() const;
    QString hexText(quint32 value) const;

    QGridLayout *m_grid;
    int m_columnCount;
    int m_bitCount;
    QList<QLabel *> m_headers;
    QList<QLineEdit *> m_nameFields;
    QList<QList<QCheckBox *>> m_boxes;
    QList<QLineEdit *> m_valueFields;
    QSignalMapper *m_allMapper;
    QSignalMapper *m_noneMapper;
    QSignalMapper *m_inverseMapper;
    QSignalMapper *m_bitMapper;
    QSignalMapper *m_textMapper;
};

// Raises the widget directly above the one in the given grid cell, if that cell holds a widget.
void stackAboveLeftNeighbour(QGridLayout *grid, int row, int column, QWidget *widget);
// Sizes a hexadecimal field for the given number of bits.
void setHexFieldWidth(QLineEdit *edit, int bitCount);
