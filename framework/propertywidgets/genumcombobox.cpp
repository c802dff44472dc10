/*
 * Fills a combo box from a description and keeps its selection in step with a text property.
 * Property values come in through setValue(), which looks up the matching item; accepted choices
 * go out through valueAccepted(), which writes the item's stored text back. The m_filling flag
 * separates the two directions while items are being added.
 */
#include "genumcombobox.h"

#include "genumdescription.h"

#include <QIcon>
#include <QStandardItemModel>

GEnumComboBox::GEnumComboBox(QWidget *parent)
    : GComboBox(parent)
{
}

void GEnumComboBox::bindProperty(QObject *object, const char *propertyName, bool writeOnly)
{
    GPropertyWidget::bindProperty<QString>(object, propertyName, this, "setValue(QString)",
                                           writeOnly);
}

void GEnumComboBox::setEnumValues(const GEnumDescription &description)
{
    // The first item of an empty box becomes current on its own; that is no choice of the
    // user's and must not overwrite the bound property, which the box shows once filled.
    const QStringList values = description.data().values;
    m_filling = true;
    // The stored text goes in as item data, which Qt keeps under Qt::UserRole, where
    // indexOfValue() and valueAccepted() look for it.
    for (const QString &value : values)
        insertItem(count(), QIcon(), description.label(value), value);
    m_filling = false;
    if (isBoundObjectAlive())
        setValue(readProperty<QString>(boundObject(), boundPropertyName()));
}

int GEnumComboBox::indexOfValue(const QString &value) const
{
    return findData(value, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void GEnumComboBox::setItemEnabled(const char *value, bool enabled)
{
    setItemEnabled(QString::fromUtf8(value), enabled);
}

void GEnumComboBox::setItemEnabled(const QString &value, bool enabled)
{
    const int index = indexOfValue(value);
    if (index < 0)
        return;
    auto *standardModel = qobject_cast<QStandardItemModel *>(model());
    // Only a standard item model has items that can be disabled one by one; with another model the
    // call does nothing.
    if (!standardModel)
        return;
    if (QStandardItem *item =
            standardModel->itemFromIndex(standardModel->index(index, modelColumn(),
                                                              rootModelIndex())))
        item->setEnabled(enabled);
}

void GEnumComboBox::setEnabled(bool enabled)
{
    // QWidget::setEnabled() is not virtual, so a call through a QWidget pointer skips the
    // re-reading below. That step matters because choices accepted while disabled are not written:
    // the property wins on re-enabling.
    QWidget::setEnabled(enabled);
    if (!enabled || !isBoundObjectAlive())
        return;
    const int index = indexOfValue(readProperty<QString>(boundObject(), boundPropertyName()));
    if (index != currentIndex())
        setCurrentIndex(index);
}

void GEnumComboBox::setValue(const QString &value)
{
    // A text without an item gives -1, which clears the selection.
    const int index = indexOfValue(value);
    if (index != currentIndex())
        setCurrentIndex(index);
}

void GEnumComboBox::valueAccepted()
{
    GComboBox::valueAccepted();
    const QString value = currentData(Qt::UserRole).toString();
    // A cleared selection has empty data and so leaves the property untouched.
    if (isBoundObjectAlive() && !value.isEmpty() && isEnabled() && !m_filling)
        writeBoundProperty(value);
    emit valueChanged(value);
}
