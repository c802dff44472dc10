#include "userfilewrite.h"

#include "filetools.h"
#include "glogstream.h"
#include "sidefiles.h"
#include "userfilewritebatch.h"
#include "userfilewritedigest.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <utility>

namespace Platform = UserFilePlatform;
using Platform::Descriptor;

namespace {

using Folder = std::shared_ptr<const Descriptor>;

// How much one piece of a copy or a read-back holds.
constexpr qint64 pieceSize = 1 << 20;
// From how many staged files on one volume a sync of the whole volume replaces syncing each.
constexpr size_t filesWorthAVolumeSync = 16;
// The files a write in place holds open: the file, its side file and its copy.
constexpr int filesHeldInPlace = 3;

QString lostText()
{
    return UserFileWrite::tr("not every byte reached the file");
}

QString errorText(int code)
{
    return Platform::errorText(code);
}

QString nameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

// The one name loop: fresh side names of that kind for target (inside folder, the target's own
// when empty) go to take until it answers other than EEXIST; that answer (0 where it took one),
// with the name in *path.
int withFreshName(const QString &target, SideFiles::Kind kind, const QString &folder, QString *path,
                  const std::function<int(const QString &name)> &take)
{
    const QString stemOf = folder.isEmpty() ? target : folder + QLatin1Char('/') + SideFiles::keptNameOf(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        *path = SideFiles::makeName(stemOf, kind);
        const int code = take(nameOf(*path));
        if (code != EEXIST)
            return code;
    }
    return EEXIST;
}

// Whether file holds size bytes, each piece of which take accepts; one byte more than it should
// hold is read, to tell a longer file at once.
bool holdsPieces(const Descriptor &file, qint64 size, const Platform::PieceTaker &take, QString *reason)
{
    const auto within = [size, &take](QByteArrayView piece, qint64 at) {
        return at + piece.size() <= size && take(piece, at);
    };
    const qint64 got = Platform::readPieces(file, size + 1, within, reason, 0);
    if (got == -1)
        return false;
    if (got != size) {
        *reason = lostText();
        return false;
    }
    return true;
}

// Whether file holds exactly bytes.
bool holds(const Descriptor &file, const QByteArray &bytes, QString *reason)
{
    return holdsPieces(
            file, bytes.size(),
            [&bytes](QByteArrayView piece, qint64 at) {
                return std::memcmp(piece.data(), bytes.constData() + at, size_t(piece.size())) == 0;
            },
            reason);
}

// Whether file holds size bytes whose digest is digest.
bool holdsDigest(const Descriptor &file, qint64 size, const QByteArray &digest, QString *reason)
{
    UserFileWriteDigest hash;
    const auto add = [&hash](QByteArrayView piece, qint64) {
        hash.add(piece);
        return true;
    };
    if (!holdsPieces(file, size, add, reason))
        return false;
    if (hash.result() != digest) {
        *reason = lostText();
        return false;
    }
    return true;
}

// A descriptor to read back a file written through written: one of its own.
Descriptor readerOf(const Descriptor &written, QString *reason)
{
    return Platform::reopenForReading(written, reason);
}

// Whether two files hold the same bytes, each read from its start through a descriptor of its
// own.
bool sameContent(const Descriptor &oneWritten, const Descriptor &otherWritten, QString *reason)
{
    const Descriptor one = readerOf(oneWritten, reason);
    const Descriptor other = one.isOpen() ? readerOf(otherWritten, reason) : Descriptor();
    if (!other.isOpen())
        return false;
    bool readFailed = false;
    const auto same = [&other, &readFailed, reason](QByteArrayView piece, qint64 at) {
        const auto equal = [&piece, at](QByteArrayView theirs, qint64 theirsAt) {
            return std::memcmp(piece.data() + (theirsAt - at), theirs.data(), size_t(theirs.size())) == 0;
        };
        const qint64 got = Platform::readPieces(other, piece.size(), equal, reason, at);
        readFailed = got == -1;
        return got == piece.size();
    };
    const qint64 got = Platform::readPieces(one, std::numeric_limits<qint64>::max(), same, reason, 0);
    if (got == -1 || readFailed)
        return false;
    const auto none = [](QByteArrayView, qint64) { return false; };
    if (got == Platform::readRefused || Platform::readPieces(other, 1, none, reason, got) != 0) {
        *reason = lostText();
        return false;
    }
    return true;
}

// Removes a side file this write made, while its name still names it; one that stays is named in
// the log and in *leftOver.
void removeMade(const Descriptor &folder, const QString &path, const Descriptor *made, QStringList *leftOver)
{
    QString reason;
    const bool removed = made && made->isOpen() ? Platform::removeIn(folder, nameOf(path), *made, &reason)
                                                : Platform::removeIn(folder, nameOf(path), &reason);
    if (removed)
        return;
    G_WARN("UserFileWrite") << "the write made" << path << "and could not remove it:" << reason;
    if (leftOver && !leftOver->contains(path))
        leftOver->append(path);
}

// A new side file of target of that kind in folder (named as inside inFolder, the target's own
// when empty); *code gets the system's error number.
Descriptor createSide(const Descriptor &folder, const QString &inFolder, const QString &target, SideFiles::Kind kind,
                      QString *path, QString *reason, bool withDefaults = false, int *code = nullptr)
{
    Descriptor file;
    const int answer = withFreshName(target, kind, inFolder, path, [&](const QString &name) {
        int made = 0;
        file = Platform::createIn(folder, name, reason, &made, withDefaults);
        return made;
    });
    if (code)
        *code = answer;
    if (answer == EEXIST)
        *reason = errorText(EEXIST);
    return file;
}

// Copies from, of that size, into to from its start, piece by piece, over what to held without
// cutting it; false, with the reason, when not all of it arrived.
bool copyInto(const Descriptor &fromWritten, const Descriptor &to, qint64 size, QString *reason)
{
    const Descriptor from = readerOf(fromWritten, reason);
    if (!from.isOpen())
        return false;
    QString notWritten;
    const auto put = [&to, &notWritten](QByteArrayView piece, qint64 at) {
        return Platform::writeAll(to, piece.data(), piece.size(), &notWritten, at);
    };
    const qint64 copied = Platform::readPieces(from, std::numeric_limits<qint64>::max(), put, reason, 0);
    if (copied == Platform::readRefused)
        *reason = notWritten;
    if (copied < 0)
        return false;
    if (copied != size) {
        *reason = lostText();
        return false;
    }
    return true;
}

// Writes bytes into a new side file of target in folder, syncs it and reads it back; its name,
// or empty with the reason, and the file in *made. A staged file, which is to become the file,
// gets the whole identity of earlier (its attributes as given); a copy no more readers than
// earlier had.
QString writeSideFile(const Descriptor &folder, const QString &target, SideFiles::Kind kind, const QByteArray &bytes,
                      const Platform::State &earlier, const Platform::Attributes *attributes, QString *reason,
                      QStringList *leftOver, Descriptor *made)
{
    QString name;
    Descriptor file = createSide(folder, QString(), target, kind, &name, reason);
    if (!file.isOpen())
        return QString();
    bool good = Platform::writeAll(file, bytes.constData(), bytes.size(), reason);
    if (good && kind == SideFiles::Kind::Staged)
        Platform::giveIdentity(file, attributes, earlier, reason);
    else if (good)
        Platform::giveCopyIdentity(file, attributes, earlier);
    good = good && Platform::syncData(file, reason) && holds(readerOf(file, reason), bytes, reason);
    if (!good) {
        removeMade(folder, name, &file, leftOver);
        return QString();
    }
    *made = std::move(file);
    return name;
}

// Copies source (the file or a copy of it, in that state) into a new side file of target in
// folder (named as inside inFolder where given); its name, or empty with the reason, and the copy
// in *made. The copy gets the earlier file's identity where it is to come back by a rename
// (Kept), else no more readers than it has. durable: flushed, read back, and named durably, as
// what a kill may leave as the only earlier content.
QString copyBeside(const Descriptor &source, const Descriptor &folder, const QString &inFolder, const QString &target,
                   SideFiles::Kind kind, const Platform::State &earlier, QString *reason, QStringList *leftOver,
                   Descriptor *made, bool durable = false)
{
    QString name;
    // A durable copy is written under a staged name first, so that a copy cut by a kill never
    // bears the name of one that holds the earlier content.
    Descriptor file = createSide(folder, inFolder, target, durable ? SideFiles::Kind::Staged : kind, &name, reason);
    if (!file.isOpen())
        return QString();
    const qint64 size = earlier.size;
    bool good = copyInto(source, file, size, reason);
    Platform::Attributes attributes;
    QString notRead;
    const bool known = good && Platform::attributesOf(source, &attributes, &notRead);
    if (good && kind == SideFiles::Kind::Kept) {
        // Who the copy is matters only once it is put back; what it holds matters now.
        QString notGiven;
        if (known)
            Platform::giveIdentity(file, &attributes, earlier, &notGiven);
    } else if (good) {
        Platform::giveCopyIdentity(file, known ? &attributes : nullptr, earlier);
    }
    if (good && durable)
        good = Platform::syncData(file, reason) && sameContent(source, file, reason);
    if (good && durable) {
        QString staged = name;
        const int answer = withFreshName(target, kind, inFolder, &name, [&](const QString &fresh) {
            bool clash = false;
            if (Platform::renameIn(folder, nameOf(staged), fresh, reason, &clash))
                return 0;
            return clash ? EEXIST : EIO;
        });
        if (answer != 0) {
            name = staged;
            good = false;
        } else if (!Platform::syncFolder(folder, reason)) {
            good = false;
        }
    }
    if (!good) {
        removeMade(folder, name, &file, leftOver);
        return QString();
    }
    *made = std::move(file);
    return name;
}

// Writes the content of from over file from its start, without cutting it first, so that the
// room its content takes stays its own, then cuts it to size; read back, it must hold what from
// holds.
bool overwriteFrom(const Descriptor &file, const Descriptor &from, qint64 size, QString *reason)
{
    return copyInto(from, file, size, reason) && Platform::cutTo(file, size, reason)
            && Platform::syncData(file, reason) && sameContent(file, from, reason);
}

// Writes bytes over file from its start in the same way.
bool overwrite(const Descriptor &file, const QByteArray &bytes, QString *reason)
{
    return Platform::writeAll(file, bytes.constData(), bytes.size(), reason, 0)
            && Platform::cutTo(file, bytes.size(), reason) && Platform::syncData(file, reason)
            && holds(readerOf(file, reason), bytes, reason);
}

// The lines that name the files a write of path made and could not remove.
QStringList leftOverLines(const QString &path, const QStringList &leftOver)
{
    QStringList lines;
    for (const QString &made : leftOver)
        lines.append(UserFileWrite::tr("The write of %1 could not remove %2, which it made on the way; the program no longer "
                                       "needs it").arg(path, made));
    return lines;
}

} // namespace

QString UserFileWrite::Result::notPutBackText(const QString &path) const
{
    if (kind == Kind::KeptIn) {
        const char *text = newIsWhole
                ? QT_TRANSLATE_NOOP("UserFileWrite", "%1 keeps its new content: its earlier content could not be put back (%2) "
                                                     "and is kept in %3")
                : QT_TRANSLATE_NOOP("UserFileWrite", "%1 holds what the failed write left: its earlier content could not be "
                                                     "put back (%2) and is kept in %3");
        return UserFileWrite::tr(text).arg(path, putBackReason, copy);
    }
    if (kind == Kind::Lost) {
        const char *text = newIsWhole
                ? QT_TRANSLATE_NOOP("UserFileWrite", "%1 keeps its new content: its earlier content could not be put back (%2)")
                : QT_TRANSLATE_NOOP("UserFileWrite", "%1 holds what the failed write left: its earlier content could not be "
                                                     "put back (%2)");
        return UserFileWrite::tr(text).arg(path, putBackReason);
    }
    return QString();
}

QString UserFileWrite::Result::failureText(const QString &path) const
{
    QString text = FileTools::writeFailureText(path, reason);
    const QString rest = notPutBackText(path);
    if (!rest.isEmpty())
        text += QLatin1Char('\n') + rest;
    for (const QString &line : leftOverLines(path, leftOver))
        text += QLatin1Char('\n') + line;
    return text;
}

QString UserFileWrite::Result::backupsText(const QString &path) const
{
    QStringList lines;
    for (const QString &copy : backups)
        lines.append(UserFileWrite::tr("An earlier write of %1 ended before its end: the content %1 had before it is kept in %2")
                             .arg(path, copy));
    lines += leftOverLines(path, leftOver);
    return lines.join(QLatin1Char('\n'));
}

// A symbolic link stays a link: the file it names is written.
UserFileWrite::UserFileWrite(const QString &path, Options options)
    : m_path(path)
    , m_target(SideFiles::resolvedPath(path))
    , m_options(std::move(options))
{
}

// What a write leaves behind is its result: the new file, the earlier one, or a copy named in
// the result; the names it used on the way go.
UserFileWrite::~UserFileWrite()
{
    release();
}

UserFileWrite::Result UserFileWrite::write(const QString &path, const QByteArray &bytes, Options options)
{
    UserFileWrite write(path, std::move(options));
    write.m_bytes = bytes;
    write.m_whole = true;
    bool written = write.open();
    // In pieces, so that what is written goes on its way to the disk while the rest is written.
    for (qsizetype at = 0; written && at < bytes.size(); at += 2 * pieceSize)
        written = write.writeStaged(QByteArrayView(bytes).sliced(at, std::min<qsizetype>(2 * pieceSize, bytes.size() - at)));
    if (written)
        write.commit();
    return write.result();
}

void UserFileWrite::fail(Result::Kind kind, const QString &reason)
{
    m_failed = true;
    m_result.kind = kind;
    m_result.reason = reason;
    m_result.backups = m_backupsFound;
    m_result.leftOver = m_leftOver;
}

void UserFileWrite::removeSide(const Folder &folder, const QString &name, const Descriptor *made)
{
    if (!folder)
        return;
    removeMade(*folder, name, made, &m_leftOver);
    m_result.leftOver = m_leftOver;
}

void UserFileWrite::dropStaged()
{
    if (!m_staged.isEmpty())
        removeSide(m_stagedIn, m_staged, m_staging.get());
    m_staging.reset();
    m_staged.clear();
    m_stagedIn.reset();
}

SideFileSweep &UserFileWrite::sweep()
{
    if (m_options.sweep)
        return *m_options.sweep;
    if (!m_ownSweep)
        m_ownSweep = std::make_unique<SideFileSweep>();
    return *m_ownSweep;
}

void UserFileWrite::findBackups()
{
    const auto keptFile = [this] { return Platform::keptFolder() + QLatin1Char('/') + SideFiles::keptNameOf(m_target); };
    // A kept folder that another user may change names nothing: what is there may not be the
    // earlier content.
    if (!sweep().keptFolderSwept()) {
        QString notOwn;
        if (sweep().keptFolder(false, &notOwn))
            sweep().sweepKeptFolder(keptFile());
        else
            sweep().skipKeptFolder();
    }
    if (!sweep().foundBackups())
        return;
    m_backupsFound = sweep().backupsOf(m_target) + sweep().backupsOf(keptFile());
    for (const QString &copy : std::as_const(m_backupsFound))
        G_WARN("UserFileWrite") << "an earlier write of" << m_target << "ended before its end; the earlier content stays in"
                                << copy;
}

QString UserFileWrite::refusal(const QString &path)
{
    return Platform::refusal(SideFiles::resolvedPath(path));
}

bool UserFileWrite::open()
{
    if (m_opened)
        return !m_failed;
    m_opened = true;
    if (!m_whole)
        m_hash = std::make_unique<UserFileWriteDigest>();
    m_earlierState = Platform::stateOf(m_target);
    m_hadEarlier = m_earlierState.exists;
    const QString refused = Platform::refusal(m_target, &m_earlierState);
    if (!refused.isEmpty()) {
        fail(Result::Kind::Unchanged, refused);
        return false;
    }
    const QString folder = QFileInfo(m_target).absolutePath();
    QString reason;
    m_folder = sweep().folder(folder, &reason);
    if (!m_folder) {
        fail(Result::Kind::Unchanged, reason);
        return false;
    }
    // What writers killed before their end left beside the files of this folder goes first; the
    // copies of writes in place stay and are named.
    if (!m_options.noLeftoversSince) {
        sweep().sweepFolderOf(m_target);
        findBackups();
    }
    // A new file would not be the one the other names see.
    const auto mayChange = [](const QString &path) { return Platform::mayChangeFolder(path); };
    if (m_hadEarlier && m_options.inPlaceAllowed
        && (m_earlierState.links > 1 || !sweep().mayChangeFolder(folder, mayChange))) {
        m_inPlace = true;
        return m_whole || stageInPlace();
    }
    int code = 0;
    Descriptor file = createSide(*m_folder, QString(), m_target, SideFiles::Kind::Staged, &m_staged, &reason,
                                 !m_hadEarlier, &code);
    if (!file.isOpen()) {
        m_staged.clear();
        const bool full = Platform::takesNoMoreNames(*m_folder, code);
        if (full && m_hadEarlier && m_options.inPlaceAllowed) {
            G_INFO("UserFileWrite") << m_target << "is written in place: its folder takes no more files" << reason;
            m_inPlace = true;
            return m_whole || stageInPlace();
        }
        fail(Result::Kind::Unchanged, full ? tr("its folder takes no more files (%1)").arg(reason) : reason);
        return false;
    }
    m_stagedIn = m_folder;
    m_staging = std::make_unique<Descriptor>(std::move(file));
    return true;
}

// A file of a write in place goes beside the file where its folder takes one and no other user
// may change it, else into the user's state folder: what is there is what the program later
// names as the earlier content, and copies into the file.
bool UserFileWrite::besideElseKept(const MakeIn &make, QString *reason)
{
    if (besideIsOwn() && make(m_folder, QString(), reason))
        return true;
    QString notHere;
    bool made = false;
    if (const Folder kept = sweep().keptFolder(true, &notHere))
        made = make(kept, Platform::keptFolder(), &notHere);
    else if (notHere.isEmpty())
        notHere = errorText(ENOENT);
    if (!made && reason->isEmpty())
        *reason = notHere;
    return made;
}

bool UserFileWrite::besideIsOwn() const
{
    return Platform::mayChangeFolder(*m_folder) && Platform::folderIsOwnAlone(*m_folder);
}

// The new content of a write in place waits in a file of the program's alone (mode 0600).
bool UserFileWrite::stageInPlace()
{
    Descriptor file;
    const auto create = [this, &file](const Folder &folder, const QString &inFolder, QString *reason) {
        file = createSide(*folder, inFolder, m_target, SideFiles::Kind::Staged, &m_staged, reason);
        if (file.isOpen())
            m_stagedIn = folder;
        return file.isOpen();
    };
    QString reason;
    if (!besideElseKept(create, &reason)) {
        m_staged.clear();
        fail(Result::Kind::Unchanged, tr("its earlier content cannot be kept while it is replaced (%1)").arg(reason));
        return false;
    }
    m_staging = std::make_unique<Descriptor>(std::move(file));
    return true;
}

bool UserFileWrite::write(QByteArrayView piece)
{
    if (!open() || m_failed)
        return false;
    m_hash->add(piece);
    return writeStaged(piece);
}

bool UserFileWrite::writeStaged(QByteArrayView piece)
{
    if (m_failed)
        return false;
    if (!m_staging) {
        // A write in place of the caller's whole bytes writes from them.
        m_newSize += piece.size();
        return true;
    }
    QString reason;
    if (!Platform::writeAll(*m_staging, piece.data(), piece.size(), &reason)) {
        // Where the file's volume has no room for the side file, the state folder may.
        const bool aside = m_inPlace && m_stagedIn == m_folder && Platform::isOutOfRoom(reason)
                && stageAside(piece, &reason);
        if (!aside) {
            dropStaged();
            fail(Result::Kind::Unchanged, reason);
            return false;
        }
    }
    m_newSize += piece.size();
    // What is written goes on its way to the disk while the rest arrives, so that the flush at
    // the end has little left to wait for.
    if (m_newSize - m_writtenOutAt >= 2 * pieceSize) {
        Platform::startWriteOut(*m_staging);
        m_writtenOutAt = m_newSize;
    }
    return true;
}

bool UserFileWrite::stageAside(QByteArrayView piece, QString *reason)
{
    QString notKept;
    const Folder kept = sweep().keptFolder(true, &notKept);
    if (!kept)
        return false;
    QString path;
    QString why;
    Descriptor file = createSide(*kept, Platform::keptFolder(), m_target, SideFiles::Kind::Staged, &path, &why);
    if (!file.isOpen())
        return false;
    // What is staged so far follows, in the order written, then the piece that found no room.
    const auto put = [&file, &why](QByteArrayView written, qint64) {
        return Platform::writeAll(file, written.data(), written.size(), &why);
    };
    const bool moved = Platform::readPieces(readerOf(*m_staging, &why), m_newSize, put, &why, 0) == m_newSize
            && Platform::writeAll(file, piece.data(), piece.size(), &why);
    if (!moved) {
        removeMade(*kept, path, &file, &m_leftOver);
        return false;
    }
    G_INFO("UserFileWrite") << "the new content of" << m_target << "waits in" << path;
    dropStaged();
    m_staged = path;
    m_stagedIn = kept;
    m_staging = std::make_unique<Descriptor>(std::move(file));
    reason->clear();
    return true;
}

bool UserFileWrite::commit()
{
    UserFileWriteBatch batch;
    batch.add(*this);
    return batch.commit();
}

void UserFileWrite::cancel()
{
    release();
    // The caller knows why: the result gives no reason.
    if (!m_replaced && !m_failed)
        fail(Result::Kind::Unchanged, QString());
}

// The staged file becomes who the earlier file is. Where it cannot, and the file may be written
// in place, it is, from the staged file (or the caller's bytes) then aside.
bool UserFileWrite::endWriting()
{
    if (!open())
        return false;
    if (m_ended)
        return !m_failed;
    m_ended = true;
    if (m_failed)
        return false;
    if (m_hash) {
        m_digest = m_hash->result();
        m_hash.reset();
    }
    if (!m_staging)
        return true;
    QString reason;
    // Taken once: its owner and group tell what to change, its volume and inode which file the
    // rename is to put in place.
    m_stagedState = Platform::stateOf(*m_staging);
    if (!m_inPlace && m_hadEarlier) {
        // Who the file is comes from the file checked, through a descriptor of it.
        Descriptor earlier = Platform::openChecked(*m_folder, nameOf(m_target), m_earlierState, false, &reason);
        if (!earlier.isOpen()) {
            dropStaged();
            fail(Result::Kind::Unchanged, reason);
            return false;
        }
        Platform::Attributes attributes;
        const bool known = Platform::attributesOf(earlier, &attributes, &reason);
        if ((!known
             || Platform::giveIdentity(*m_staging, &attributes, m_earlierState, &reason, &m_stagedState)
                     == Platform::Identity::CannotGive)
            && m_options.inPlaceAllowed) {
            G_INFO("UserFileWrite") << m_target << "is written in place: a new file cannot be who it is" << reason;
            m_inPlace = true;
            if (m_whole) {
                dropStaged();
            } else if (!besideIsOwn() && !stageAside(QByteArrayView(), &reason)) {
                dropStaged();
                fail(Result::Kind::Unchanged,
                     tr("its earlier content cannot be kept while it is replaced (%1)").arg(reason));
                return false;
            }
        }
    }
    // A write in place reads its side file back and copies from it through this descriptor.
    if (m_inPlace)
        return true;
    if (m_staging && !m_staging->close(&reason)) {
        dropStaged();
        fail(Result::Kind::Unchanged, reason);
        return false;
    }
    m_staging.reset();
    return true;
}

bool UserFileWrite::flush()
{
    if (m_inPlace || m_flushed)
        return true;
    // A staged file that failed is gone; the result says why.
    if (m_staged.isEmpty())
        return false;
    QString reason;
    Descriptor file = Platform::openChecked(*m_stagedIn, nameOf(m_staged), m_stagedState, false, &reason);
    if (!file.isOpen() || !Platform::syncData(file, &reason)) {
        file = Descriptor();
        dropStaged();
        fail(Result::Kind::Unchanged, reason);
        return false;
    }
    m_flushed = true;
    return true;
}

void UserFileWrite::flushTogether(const std::vector<UserFileWrite *> &writes)
{
    QHash<unsigned long long, std::vector<UserFileWrite *>> byVolume;
    QHash<unsigned long long, Folder> folderOf;
    for (UserFileWrite *write : writes) {
        if (write->m_inPlace || write->m_flushed || write->m_staged.isEmpty())
            continue;
        const unsigned long long device = write->m_stagedState.device;
        byVolume[device].push_back(write);
        if (!folderOf.contains(device))
            folderOf.insert(device, write->m_stagedIn);
    }
    for (auto volume = byVolume.cbegin(); volume != byVolume.cend(); ++volume) {
        // A sync of the volume also waits for what the volume's other users wrote: it pays only
        // where it replaces many syncs of single files.
        if (volume.value().size() < filesWorthAVolumeSync)
            continue;
        QString reason;
        // A failed sync of the volume says nothing of which file failed: each then syncs itself.
        if (!Platform::syncVolume(*folderOf.value(volume.key()), &reason))
            continue;
        for (UserFileWrite *write : volume.value())
            write->m_flushed = true;
    }
}

// The staged file, read back whole, holds the new content; a write in place checks the side file
// it copies from, and the file once it is written.
bool UserFileWrite::check()
{
    if (m_checked || (m_inPlace && m_staged.isEmpty()))
        return !m_failed;
    if (!flush())
        return false;
    QString reason;
    Descriptor reopened;
    if (!m_inPlace)
        reopened = Platform::openChecked(*m_stagedIn, nameOf(m_staged), m_stagedState, false, &reason);
    if (m_inPlace)
        reopened = readerOf(*m_staging, &reason);
    const Descriptor &staged = reopened;
    bool good = false;
    if (!staged.isOpen()) {
        good = false;
    } else if (m_options.check && !m_inPlace) {
        QByteArray back;
        good = Platform::readWhole(staged, &back, &reason, m_newSize);
        const bool same = m_whole ? back == m_bytes : back.size() == m_newSize && UserFileWriteDigest::of(back) == m_digest;
        if (good && !same) {
            reason = lostText();
            good = false;
        }
        if (good) {
            reason = m_options.check(back);
            good = reason.isEmpty();
        }
    } else if (m_whole) {
        good = holds(staged, m_bytes, &reason);
    } else {
        good = holdsDigest(staged, m_newSize, m_digest, &reason);
    }
    if (!good) {
        dropStaged();
        fail(Result::Kind::Unchanged, reason);
        return false;
    }
    m_checked = true;
    return true;
}

// The names swapped in the replacement where the volume can, else the earlier content beside the
// file. A write in place keeps a flushed copy.
bool UserFileWrite::keep(qint64 *memoryLeft)
{
    if (!m_hadEarlier)
        return true;
    if (m_inPlace)
        return keepBackup();
    if (swapsNames()) {
        m_held = Held::Swap;
        m_memoryLeft = memoryLeft;
        return true;
    }
    return keepBeside(memoryLeft);
}

bool UserFileWrite::swapsNames()
{
    const unsigned long long device = m_stagedState.device;
    if (const std::optional<bool> known = sweep().swapsNames(device))
        return *known;
    // One file alone learns it from its replacement, which can still keep the earlier content
    // otherwise; many files learn it now, so that a volume without the swap keeps every earlier
    // content before the first file is replaced.
    if (!m_options.sweep)
        return true;
    QString probe;
    QString reason;
    Descriptor empty = createSide(*m_folder, QString(), m_target, SideFiles::Kind::Staged, &probe, &reason);
    if (!empty.isOpen())
        return false;
    bool unsupported = false;
    const bool answered = Platform::exchangeIn(*m_folder, nameOf(m_staged), nameOf(probe), &reason, &unsupported);
    // A volume that takes the swap for a rename leaves nothing under the staged name.
    const bool swapped = answered && Platform::stateIn(*m_folder, nameOf(m_staged)).exists;
    // Either way the staged bytes now bear the probe's name.
    if (answered)
        std::swap(m_staged, probe);
    if (answered || unsupported)
        sweep().setSwapsNames(device, swapped);
    // The probe's name holds the empty file unless the swap was taken for a rename.
    removeSide(m_folder, probe, answered && !swapped ? nullptr : &empty);
    return swapped;
}

// A hard link where the file system makes one, else a copy beside the file, else its bytes while
// *memoryLeft allows; each of the file checked.
bool UserFileWrite::keepBeside(qint64 *memoryLeft)
{
    const QString name = nameOf(m_target);
    QString notLinked;
    QString side;
    const int linked = withFreshName(m_target, SideFiles::Kind::Kept, QString(), &side, [&](const QString &fresh) {
        bool clash = false;
        if (Platform::linkIn(*m_folder, name, fresh, &notLinked, &clash))
            return 0;
        return clash ? EEXIST : EPERM;
    });
    if (linked == 0) {
        if (Platform::stateIn(*m_folder, nameOf(side)).sameFile(m_earlierState)) {
            m_held = Held::Link;
            m_side = side;
            m_sideIn = m_folder;
            return true;
        }
        // The name no longer names the file checked.
        removeSide(m_folder, side, nullptr);
    }
    // Other than a name clash: this filesystem makes no second name (no hard links). A copy
    // beside the file comes back by a rename, which needs no room on the disk; the bytes in memory
    // need room again to be put back.
    QString reason;
    Descriptor earlier = Platform::openChecked(*m_folder, name, m_earlierState, false, &reason);
    if (!earlier.isOpen()) {
        dropStaged();
        fail(Result::Kind::Unchanged, reason);
        return false;
    }
    m_side = copyBeside(earlier, *m_folder, QString(), m_target, SideFiles::Kind::Kept, m_earlierState, &reason,
                        &m_leftOver, &m_sideFile);
    if (!m_side.isEmpty()) {
        m_held = Held::Copy;
        m_sideIn = m_folder;
        return true;
    }
    // Bytes held in memory go back through a new file, which must fit under the limit.
    const qint64 limit = Platform::fileSizeLimit();
    const qint64 earlierSize = m_earlierState.size;
    if (limit >= 0 && earlierSize > limit) {
        reason = errorText(EFBIG);
    } else if (earlierSize <= *memoryLeft) {
        QString notRead;
        QByteArray bytes;
        Platform::Attributes attributes;
        if (Platform::readWhole(earlier, &bytes, &notRead) && bytes.size() == earlierSize
            && Platform::attributesOf(earlier, &attributes, &notRead)) {
            m_earlier = bytes;
            m_earlierAttributes = attributes;
            m_held = Held::Bytes;
            *memoryLeft -= earlierSize;
            return true;
        }
        reason = notRead.isEmpty() ? lostText() : notRead;
    }
    dropStaged();
    fail(Result::Kind::Unchanged, tr("its earlier content cannot be kept while it is replaced (%1)").arg(reason));
    return false;
}

bool UserFileWrite::openTarget()
{
    QString reason;
    m_targetFile = Platform::openChecked(*m_folder, nameOf(m_target), m_earlierState, true, &reason);
    if (m_targetFile.isOpen())
        return true;
    G_WARN("UserFileWrite") << m_target << "is not written:" << reason;
    release();
    fail(Result::Kind::Unchanged, reason);
    return false;
}

// Before the first byte changes in place, the earlier content is on the disk in a copy: beside
// the file where its folder takes one, else in the user's state folder. The file is opened
// here, once, and is the file checked.
bool UserFileWrite::keepBackup()
{
    // What the file may hold must fit under the file-size limit, for as long as it is in place
    // and when it is put back: otherwise the write is refused now.
    const qint64 limit = Platform::fileSizeLimit();
    if (limit >= 0 && std::max(m_newSize, m_earlierState.size) > limit) {
        fail(Result::Kind::Unchanged, errorText(EFBIG));
        return false;
    }
    sweep().holdInPlace();
    Platform::roomForDescriptors(filesHeldInPlace * sweep().holdingInPlace());
    if (!openTarget())
        return false;
    const auto copy = [this](const Folder &folder, const QString &inFolder, QString *reason) {
        m_side = copyBeside(m_targetFile, *folder, inFolder, m_target, SideFiles::Kind::Backup, m_earlierState, reason,
                            &m_leftOver, &m_sideFile, true);
        if (!m_side.isEmpty())
            m_sideIn = folder;
        return !m_side.isEmpty();
    };
    QString reason;
    if (!besideElseKept(copy, &reason)) {
        release();
        fail(Result::Kind::Unchanged, tr("its earlier content cannot be kept while it is replaced (%1)").arg(reason));
        return false;
    }
    m_held = Held::Backup;
    // A file that grows needs the room first: without it the write is refused untouched.
    const qint64 room = Platform::roomIn(*m_folder);
    if (m_newSize > m_earlierState.size && room >= 0 && room < m_newSize - m_earlierState.size + 4096) {
        release();
        fail(Result::Kind::Unchanged, errorText(ENOSPC));
        return false;
    }
    return true;
}

bool UserFileWrite::replace()
{
    if (m_hadEarlier && m_held == Held::Nothing) {
        dropStaged();
        fail(Result::Kind::Unchanged, tr("its earlier content is not kept"));
        return false;
    }
    if (m_inPlace)
        return replaceInPlace();
    if (!check()) {
        release();
        return false;
    }
    QString reason;
    const Platform::State &staged = m_stagedState;
    const QString name = nameOf(m_target);
    bool swapped = false;
    if (m_held == Held::Swap) {
        bool unsupported = false;
        swapped = Platform::exchangeIn(*m_folder, nameOf(m_staged), name, &reason, &unsupported);
        if (!swapped && !unsupported) {
            dropStaged();
            release();
            fail(Result::Kind::Unchanged, reason);
            return false;
        }
        m_held = Held::Nothing;
        if (swapped) {
            // Unless a volume took the swap for a rename, the staged name holds the earlier file.
            if (m_options.sweep || Platform::stateIn(*m_folder, nameOf(m_staged)).sameFile(m_earlierState)) {
                m_held = Held::Link;
                m_side = m_staged;
                m_sideIn = m_folder;
            } else {
                sweep().setSwapsNames(staged.device, false);
            }
        } else {
            sweep().setSwapsNames(staged.device, false);
            qint64 ownBound = bytesBound;
            if (!keepBeside(m_memoryLeft ? m_memoryLeft : &ownBound))
                return false;
        }
    }
    if (!swapped && !Platform::renameBetween(*m_folder, nameOf(m_staged), *m_folder, name, &reason)) {
        dropStaged();
        release();
        fail(Result::Kind::Unchanged, reason);
        return false;
    }
    m_staged.clear();
    m_stagedIn.reset();
    m_replaced = true;
    m_device = staged.device;
    m_inode = staged.inode;
    // The file in place must be the one read back, whole, and hold what it should.
    const Platform::State now = Platform::stateIn(*m_folder, name);
    if (!now.sameFile(staged) || now.size != m_newSize) {
        reason = lostText();
        if (m_options.check) {
            QByteArray back;
            if (Platform::readWhole(m_target, &back, &reason, m_newSize))
                reason = m_options.check(back);
            if (reason.isEmpty())
                reason = lostText();
        }
        return finishReplace(false, reason);
    }
    return finishReplace(true, QString());
}

bool UserFileWrite::replaceInPlace()
{
    if (!m_targetFile.isOpen() && !openTarget())
        return false;
    QString reason;
    bool good = m_staged.isEmpty() ? overwrite(m_targetFile, m_bytes, &reason)
                                   : overwriteFrom(m_targetFile, *m_staging, m_newSize, &reason);
    m_replaced = true;
    if (good && m_options.check) {
        QByteArray back;
        good = Platform::readWhole(readerOf(m_targetFile, &reason), &back, &reason, m_newSize);
        if (good)
            reason = m_options.check(back);
        good = good && reason.isEmpty();
    }
    return finishReplace(good, reason);
}

// The end of a replacement: the new content stands where it reached the disk good; otherwise the
// earlier content goes back, for the reason given.
bool UserFileWrite::finishReplace(bool good, const QString &reason)
{
    if (!good) {
        putBack(reason, false);
        return false;
    }
    m_result = Result();
    m_result.kind = Result::Kind::New;
    m_result.backups = m_backupsFound;
    m_result.leftOver = m_leftOver;
    return true;
}

bool UserFileWrite::putBackInPlace()
{
    QString reason;
    if (overwriteFrom(m_targetFile, m_sideFile, m_earlierState.size, &reason))
        return true;
    m_result.putBackReason = reason;
    return false;
}

void UserFileWrite::undo(const QString &reason)
{
    if (m_replaced && m_result.kind == Result::Kind::New)
        putBack(reason, true);
}

// Puts the earlier content back in place of the target. Where that cannot be done the earlier
// content stays in a copy that the result names, and the result says what the file holds.
void UserFileWrite::putBack(const QString &reason, bool newIsWhole)
{
    m_result = Result();
    m_result.reason = reason;
    m_result.newIsWhole = newIsWhole;
    m_result.backups = m_backupsFound;
    m_result.leftOver = m_leftOver;
    const QString name = nameOf(m_target);
    if (m_inPlace) {
        if (putBackInPlace()) {
            m_result.kind = Result::Kind::PutBack;
            release();
            return;
        }
        // The copy stays, named: the put-back wrote over the file, which holds neither content
        // whole.
        m_result.kind = Result::Kind::KeptIn;
        m_result.copy = m_side;
        m_side.clear();
        m_sideFile = Descriptor();
        m_held = Held::Nothing;
        m_result.newIsWhole = false;
        return;
    }
    if (!m_hadEarlier) {
        // The file this write made goes again, if it is still that file.
        const Platform::State now = Platform::stateIn(*m_folder, name);
        if (now.exists && now.device == m_device && now.inode == m_inode)
            Platform::removeIn(*m_folder, name, nullptr);
        m_result.kind = Result::Kind::PutBack;
        return;
    }
    if (m_held == Held::Link || m_held == Held::Copy) {
        QString notRenamed;
        if (Platform::renameBetween(*m_sideIn, nameOf(m_side), *m_folder, name, &notRenamed)) {
            m_side.clear();
            m_sideFile = Descriptor();
            m_held = Held::Nothing;
            m_result.kind = Result::Kind::PutBack;
            return;
        }
        m_result.putBackReason = notRenamed;
        m_result.copy = nameAsCopy(m_side);
        m_side.clear();
        m_sideFile = Descriptor();
        m_held = Held::Nothing;
        m_result.kind = Result::Kind::KeptIn;
        return;
    }
    // A volume that took the swap for a rename kept nothing: the file is left as it is.
    if (m_held != Held::Bytes) {
        m_result.kind = Result::Kind::Lost;
        m_result.putBackReason = tr("its earlier content is not kept");
        return;
    }
    // The bytes go to a new file that is renamed over the target: the target is never cut
    // before they are sure to be on the disk whole.
    QString why;
    Descriptor made;
    const QString staged = writeSideFile(*m_folder, m_target, SideFiles::Kind::Staged, m_earlier, m_earlierState,
                                         &m_earlierAttributes, &why, &m_leftOver, &made);
    if (!staged.isEmpty()) {
        if (Platform::renameBetween(*m_folder, nameOf(staged), *m_folder, name, &why)) {
            m_earlier.clear();
            m_held = Held::Nothing;
            m_result.kind = Result::Kind::PutBack;
            m_result.leftOver = m_leftOver;
            return;
        }
        removeSide(m_folder, staged, &made);
    }
    m_result.putBackReason = why;
    QString notCopied;
    const QString copy = writeSideFile(*m_folder, m_target, SideFiles::Kind::Copy, m_earlier, m_earlierState,
                                       &m_earlierAttributes, &notCopied, &m_leftOver, &made);
    m_result.leftOver = m_leftOver;
    m_earlier.clear();
    m_held = Held::Nothing;
    m_result.kind = copy.isEmpty() ? Result::Kind::Lost : Result::Kind::KeptIn;
    m_result.copy = copy;
}

QString UserFileWrite::nameAsCopy(const QString &side)
{
    const Descriptor &folder = *m_sideIn;
    const QString sideName = nameOf(side);
    QString copy;
    QString reason;
    bool noSecondNames = false;
    const int named = withFreshName(m_target, SideFiles::Kind::Copy, QString(), &copy, [&](const QString &fresh) {
        bool clash = false;
        if (Platform::linkIn(folder, sideName, fresh, &reason, &clash))
            return 0;
        if (clash)
            return EEXIST;
        // No second name here: the name is changed instead, where the system still renames.
        noSecondNames = true;
        if (Platform::renameIn(folder, sideName, fresh, &reason, &clash))
            return 0;
        return clash ? EEXIST : EIO;
    });
    if (named == 0) {
        if (!noSecondNames)
            removeSide(m_sideIn, side, &m_sideFile);
        return QFileInfo(side).absolutePath() + QLatin1Char('/') + nameOf(copy);
    }
    // Nor a new name: the content goes to a copy of that kind, and the side file with it.
    if (m_sideFile.isOpen()) {
        const Platform::State info = Platform::stateOf(m_sideFile);
        Descriptor made;
        const QString other = copyBeside(m_sideFile, folder, QString(), m_target, SideFiles::Kind::Copy, info,
                                         &reason, &m_leftOver, &made);
        if (!other.isEmpty()) {
            removeSide(m_sideIn, side, &m_sideFile);
            return other;
        }
    }
    return side;
}

void UserFileWrite::syncFolders(const std::vector<UserFileWrite *> &writes)
{
    QSet<const Descriptor *> synced;
    for (UserFileWrite *write : writes) {
        if (write->m_inPlace || !write->m_replaced || !write->m_result.isNew())
            continue;
        if (synced.contains(write->m_folder.get()))
            continue;
        synced.insert(write->m_folder.get());
        QString reason;
        // The file is replaced and read back; only a crash of the system now could lose the
        // rename, which the log then explains.
        if (!Platform::syncFolder(*write->m_folder, &reason))
            G_WARN("UserFileWrite") << "the folder of" << write->m_target << "could not be flushed" << reason;
    }
}

void UserFileWrite::release()
{
    dropStaged();
    if (!m_side.isEmpty())
        removeSide(m_sideIn, m_side, m_sideFile.isOpen() ? &m_sideFile : nullptr);
    m_side.clear();
    m_sideIn.reset();
    m_sideFile = Descriptor();
    m_targetFile = Descriptor();
    m_earlier.clear();
    m_earlierAttributes.clear();
    m_held = Held::Nothing;
    // The file holds the new content whole: the earlier copies that killed writes of it left
    // unnamed are no one's any more.
    if (m_replaced && m_result.isNew())
        sweep().removeEarlierCopiesOf(m_target);
}
