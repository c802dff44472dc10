#pragma once

#include <QAtomicInt>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class GValidateButton;

// The record every copy of one GValidationState shares: what the message says, who may hide it
// and the actions offered under it. Owns its buttons; the document stays its owner's.
struct GValidationStateData
{
    GValidationStateData(int severity, const QString &id, QObject *document,
                         const QString &message);
    ~GValidationStateData();

    GValidationStateData(const GValidationStateData &) = delete;
    GValidationStateData &operator=(const GValidationStateData &) = delete;

    QAtomicInt references{1};
    int severity;
    QString message;
    QString id;
    QList<GValidateButton *> buttons;
    // Guarded, so a document deleted before its messages counts as no document at all.
    QPointer<QObject> document;
    int ignoreCache = 0;
};

// One validation message. Copies share one record explicitly: a button added or an ignore
// decision taken through one copy holds for every copy. Errors are never ignored.
//
// The message is rich text (program texts may carry links); a file name, an error text or
// anything else from outside is put into a message only through escaped().
class GValidationState
{
public:
    enum Severity { Info = 1, Warning = 2, Error = 3 };
    enum IgnoreCache { Undecided = 0, Ignored = 1, NotIgnored = 2 };

    GValidationState(int severity, const QString &id, QObject *document, const QString &message);
    GValidationState(const GValidationState &other);
    GValidationState &operator=(const GValidationState &other);
    virtual ~GValidationState();

    virtual QString message() const;
    int severity() const;
    QString id() const;
    QObject *document() const;

    bool hasButtons() const;
    QList<GValidateButton *> buttons() const;
    GValidationState addButton(GValidateButton *button);
    GValidationState withIgnoreGlobalButton();
    GValidationState withIgnoreFileButton(QObject *document);

    bool isIgnored() const;
    int ignoreCache() const;
    bool sharesRecordWith(const GValidationState &other) const;

    static GValidationState error(const QString &message);
    static QList<GValidationState> errorList(const QString &message);
    static GValidationState info(const QString &id, QObject *document, const QString &message);
    static QList<GValidationState> infoList(const QString &id, const QString &message);
    static GValidationState warning(const QString &id, QObject *document, const QString &message);
    static QList<GValidationState> warningList(const QString &id, const QString &message);

    // Outside text made safe for a message: shown as typed, never as markup or a link.
    static QString escaped(const QString &plainText);

private:
    void release();

    GValidationStateData *d;
};

using GValidationStateList = QList<GValidationState>;

bool validationListHasButtons(const GValidationStateList &list);
bool validationListNoneIgnored(const GValidationStateList &list);
bool validationListHasWarnings(const GValidationStateList &list);
bool validationListIsValid(const GValidationStateList &list);
// The most severe entry, 0 for an empty list.
int validationListHighestSeverity(const GValidationStateList &list);

Q_DECLARE_METATYPE(GValidationStateList)
