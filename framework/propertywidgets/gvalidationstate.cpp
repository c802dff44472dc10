/*
 * Holds validation messages in reference-counted records and answers questions about lists of
 * them. Copies of a state share one record, so a button added or an ignore decision reached
 * through one copy shows in the others. The factories build the records: warnings and infos get
 * buttons for ignoring them, errors get none. The list functions differ in whether ignored
 * messages count, so choose between them with care.
 */
#include "gvalidationstate.h"

#include "gglobalignorelist.h"
#include "gignoredwarningsdocument.h"
#include "gvalidatebutton.h"

namespace {

// A message the user may ignore: it offers to ignore it always and, with a document, in the file.
GValidationState ignorable(int severity, const QString &id, QObject *document, const QString &message)
{
    GValidationState state(severity, id, document, message);
    // The returned copy can be dropped, because the button went into the record that state shares.
    state.withIgnoreGlobalButton();
    return state.withIgnoreFileButton(document);
}

} // namespace

GValidationStateData::GValidationStateData(int severity, const QString &id, QObject *document,
                                           const QString &message)
    : severity(severity)
    , message(message)
    , id(id)
    , document(document)
{
}

GValidationStateData::~GValidationStateData()
{
    // A button may still be running its action or be wired to a push button of an open bubble.
    for (GValidateButton *button : std::as_const(buttons))
        button->deleteLater();
}

// The count is not raised here, so a new record has to start at one for this first handle.
GValidationState::GValidationState(int severity, const QString &id, QObject *document,
                                   const QString &message)
    : d(new GValidationStateData(severity, id, document, message))
{
}

GValidationState::GValidationState(const GValidationState &other)
    : d(other.d)
{
    d->references.ref();
}

GValidationState &GValidationState::operator=(const GValidationState &other)
{
    // Compares records, not handles, so self-assignment and assignment between two copies change
    // nothing.
    if (other.d != d) {
        other.d->references.ref();
        release();
        d = other.d;
    }
    return *this;
}

GValidationState::~GValidationState()
{
    release();
}

void GValidationState::release()
{
    // deref returns false when the count reaches zero: with two handles the first release goes
    // from 2 to 1 and keeps the record, the second deletes it.
    if (!d->references.deref())
        delete d;
}

QString GValidationState::message() const
{
    return d->message;
}

int GValidationState::severity() const
{
    return d->severity;
}

QString GValidationState::id() const
{
    return d->id;
}

QObject *GValidationState::document() const
{
    return d->document;
}

bool GValidationState::hasButtons() const
{
    return !d->buttons.isEmpty();
}

QList<GValidateButton *> GValidationState::buttons() const
{
    return d->buttons;
}

GValidationState GValidationState::addButton(GValidateButton *button)
{
    // The record now owns the button and releases it in its destructor, so a button must not be
    // added to two records.
    d->buttons.append(button);
    return *this;
}

GValidationState GValidationState::withIgnoreGlobalButton()
{
    return addButton(new GValidateButtonIgnoreGlobal(d->id));
}

GValidationState GValidationState::withIgnoreFileButton(QObject *document)
{
    // Without a document there is no file list to add to, so the button is left out.
    if (!document)
        return *this;
    return addButton(new GValidateButtonIgnoreFile(document, d->id));
}

bool GValidationState::isIgnored() const
{
    // An error is never ignored, even if its id is on a list.
    if (d->severity == Error)
        return false;
    // The answer is decided once per record and shared by its copies. An id put on a list later
    // has no effect on a record already decided; validating again has to make new states.
    if (d->ignoreCache != Undecided)
        return d->ignoreCache == Ignored;
    // The document's own list first, then the global one; either answer holds for the record.
    if (d->document && documentIgnoredWarnings(d->document).contains(d->id)) {
        d->ignoreCache = Ignored;
        return true;
    }
    if (GGlobalIgnoreList::instance()->contains(d->id)) {
        d->ignoreCache = Ignored;
        return true;
    }
    // A negative answer is kept as well, so repeated calls do not search the lists again.
    d->ignoreCache = NotIgnored;
    return false;
}

int GValidationState::ignoreCache() const
{
    return d->ignoreCache;
}

bool GValidationState::sharesRecordWith(const GValidationState &other) const
{
    return d == other.d;
}

GValidationState GValidationState::error(const QString &message)
{
    // No id and no document, since an error cannot be ignored.
    return GValidationState(Error, QString(), nullptr, message);
}

GValidationStateList GValidationState::errorList(const QString &message)
{
    return GValidationStateList{error(message)};
}

GValidationState GValidationState::info(const QString &id, QObject *document,
                                        const QString &message)
{
    return ignorable(Info, id, document, message);
}

GValidationStateList GValidationState::infoList(const QString &id, const QString &message)
{
    // With no document the message offers only the global button, and only the global list is
    // asked about it.
    return GValidationStateList{info(id, nullptr, message)};
}

GValidationState GValidationState::warning(const QString &id, QObject *document,
                                           const QString &message)
{
    return ignorable(Warning, id, document, message);
}

GValidationStateList GValidationState::warningList(const QString &id, const QString &message)
{
    return GValidationStateList{warning(id, nullptr, message)};
}

QString GValidationState::escaped(const QString &plainText)
{
    // Angle brackets, ampersands and double quotes become entities, so rich text shows them as
    // plain characters.
    return plainText.toHtmlEscaped();
}

bool validationListHasButtons(const GValidationStateList &list)
{
    for (const GValidationState &state : list) {
        // Buttons of an ignored message do not count.
        if (state.hasButtons() && !state.isIgnored())
            return true;
    }
    return false;
}

bool validationListNoneIgnored(const GValidationStateList &list)
{
    for (const GValidationState &state : list) {
        if (state.isIgnored())
            return false;
    }
    // An empty list gives false: at least one message is needed, and not one of them ignored.
    return !list.isEmpty();
}

bool validationListHasWarnings(const GValidationStateList &list)
{
    for (const GValidationState &state : list) {
        // Errors do not count here, so a list holding only errors gives false.
        const int severity = state.severity();
        if ((severity == GValidationState::Warning || severity == GValidationState::Info)
            && !state.isIgnored())
            return true;
    }
    return false;
}

// Only errors make a list invalid; an empty list is valid, and so is one with nothing but warnings
// and infos, ignored or not.
bool validationListIsValid(const GValidationStateList &list)
{
    for (const GValidationState &state : list) {
        if (state.severity() == GValidationState::Error)
            return false;
    }
    return true;
}

int validationListHighestSeverity(const GValidationStateList &list)
{
    // An empty list yields 0. Ignored messages count too, and the result relies on graver
    // severities having larger numbers.
    int highest = 0;
    for (const GValidationState &state : list)
        highest = std::max(highest, state.severity());
    return highest;
}
