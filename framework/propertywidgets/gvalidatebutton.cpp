/*
 * Carries out the user's choice to ignore a message. exec stores the id in the global list or the
 * document's own and only then emits revalidate, so a new check already finds it.
 */
#include "gvalidatebutton.h"

#include "gglobalignorelist.h"
#include "gignoredwarningsdocument.h"

#include <QTimer>

GValidateButton::GValidateButton(const QString &label)
    : QObject(nullptr)
    , m_label(label)
{
}

void GValidateButton::triggerExecution()
{
    // With the button as context, the pending call is dropped if the button is deleted first.
    QTimer::singleShot(0, this, &GValidateButton::exec);
}

GValidateButtonIgnoreGlobal::GValidateButtonIgnoreGlobal(const QString &id)
    : GValidateButton(tr("Ignore always"))
    , m_id(id)
{
}

void GValidateButtonIgnoreGlobal::exec()
{
    GGlobalIgnoreList::instance()->ignoreGlobally(m_id);
    emit revalidate();
}

GValidateButtonIgnoreFile::GValidateButtonIgnoreFile(QObject *document, const QString &id)
    : GValidateButton(tr("Ignore in file"))
    , m_document(document)
    , m_id(id)
{
}

void GValidateButtonIgnoreFile::exec()
{
    // The guarded pointer turns null once the document is destroyed.
    if (!m_document)
        return;
    QStringList ids = documentIgnoredWarnings(m_document);
    // An id already listed is not added twice, but the new check is still asked for.
    if (!ids.contains(m_id)) {
        ids.append(m_id);
        setDocumentIgnoredWarnings(m_document, ids);
    }
    emit revalidate();
}
