#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

// An action offered under a validation message, shown as a push button in the bubble. Made
// without parent and owned by the message record it was added to, which releases it with
// deleteLater().
class GValidateButton : public QObject
{
    Q_OBJECT

public:
    explicit GValidateButton(const QString &label);

    QString label() const { return m_label; }

signals:
    void revalidate();

public slots:
    // Runs the action from the event loop, after the click that asked for it is handled.
    void triggerExecution();
    virtual void exec() = 0;

private:
    QString m_label;
};

// "Ignore always": adds the id to the permanent part of the global ignore list.
class GValidateButtonIgnoreGlobal : public GValidateButton
{
    Q_OBJECT

public:
    explicit GValidateButtonIgnoreGlobal(const QString &id);

    QString id() const { return m_id; }

public slots:
    void exec() override;

private:
    QString m_id;
};

// "Ignore in file": adds the id to the document's own list of ignored messages.
class GValidateButtonIgnoreFile : public GValidateButton
{
    Q_OBJECT

public:
    GValidateButtonIgnoreFile(QObject *document, const QString &id);

    QString id() const { return m_id; }
    QObject *document() const { return m_document; }

public slots:
    void exec() override;

private:
    QPointer<QObject> m_document;
    QString m_id;
};
