#ifndef PROPERTYEDIT_H
#define PROPERTYEDIT_H

#include "observer.h"

#include <QList>
#include <QObject>
#include <QString>

class GProject;
class Property;
class PropertyDescription;
class QWidget;

// Binds an editor widget to the properties of one description, possibly in several objects at
// once. Any number of changes of the bound properties within one turn of the event loop give
// one refresh. Owns neither the properties, the description nor the widget.
class PropertyEdit : public QObject, public Observer
{
public:
    PropertyEdit(PropertyDescription *description, GProject *project);
    ~PropertyEdit() override;

    virtual void setProperties(const QList<Property *> &properties);
    virtual QWidget *editorWidget() const = 0;
    virtual bool hasMultipleValues() const = 0;
    virtual void showNoValue() = 0;
    virtual void showValue() = 0;
    virtual void showMultipleValues() = 0;
    virtual void refresh();

    void observableChanged(Observable *observable) override;

    QList<Property *> properties() const { return m_properties; }
    PropertyDescription *description() const { return m_description; }
    GProject *project() const { return m_project; }
    bool isUpdatePending() const { return m_updatePending; }

protected:
    void updateToolTip();
    void clearUpdatePending() { m_updatePending = false; }
    QString multipleValuesText() const { return m_multipleValuesText; }

private:
    GProject *m_project;
    QList<Property *> m_properties;
    PropertyDescription *m_description;
    bool m_updatePending = false;
    QString m_multipleValuesText;
};

#endif
