#pragma once

#include <QObject>
#include <QStringList>

// What a document offers to keep the ids of the messages the user ignored for it ("Ignore in
// file"). A document class implements it and names it in Q_INTERFACES; any other object may
// instead carry a string-list property "ignoredWarnings", declared or dynamic.
class GIgnoredWarningsDocument
{
public:
    virtual ~GIgnoredWarningsDocument() = default;

    virtual QStringList ignoredWarnings() const = 0;
    virtual void setIgnoredWarnings(const QStringList &ids) = 0;
};

#define GIgnoredWarningsDocument_iid "org.ostrel.GIgnoredWarningsDocument"
Q_DECLARE_INTERFACE(GIgnoredWarningsDocument, GIgnoredWarningsDocument_iid)

// The document's ignored ids; empty for a null document or one that keeps none.
QStringList documentIgnoredWarnings(QObject *document);
// Stores the ids through the interface when the document has it, else as its property.
void setDocumentIgnoredWarnings(QObject *document, const QStringList &ids);
