// The object of one write of a user's file and its roads: it opens the write, takes the new
// content, stages it beside the file or, for a write in place, aside, and checks what it staged.
#include "userfilewrite.h"

#include "glogstream.h"
#include "sidefiles.h"
#include "userfilecopies.h"
#include "userfilewritebatch.h"
#include "userfilewritedigest.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace Platform = UserFilePlatform;
using Platform::Descriptor;
using namespace UserFileCopies;

namespace {

// How much one piece of the caller's bytes holds as they are staged.
constexpr qint64 pieceSize = 1 << 20;
// From how many staged files on one volume a sync of the whole volume replaces syncing each.
constexpr size_t filesWorthAVolumeSync = 16;

QString errorText(int code)
{
    return Platform::errorText(code);
}

} // namespace

QString UserFileWrite::noRoomText(const QString &folder, const QString &reason)
{
    return tr("the volume that holds %1 has no room left (%2)").arg(folder, reason);
}

// A symbolic link stays a link: the file it names is written, where this user may follow it. The
// folder reached is held from here on.
UserFileWrite::UserFileWrite(const QString &path, Options options)
    : m_path(path)
    , m_options(std::move(options))
{
    const SideFileSweep::Resolved resolved = sweep().resolve(path);
    m_target = resolved.target;
    m_folder = resolved.folder;
    m_name = resolved.name;
    m_earlierState = resolved.state;
    m_refused = resolved.refusal;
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
    // A folder let go and found replaced when walked to again fails every call on it.
    m_result.reason = m_folder && !m_folder->lost().isEmpty() ? m_folder->lost() : reason;
    m_result.backups = m_backupsFound;
    m_result.leftOver = m_leftOver;
}

void UserFileWrite::removeSide(const Folder &folder, const QString &name, const Platform::State &made)
{
    if (!folder)
        return;
    removeMade(*folder->open(), name, made, &m_leftOver);
    m_result.leftOver = m_leftOver;
}

void UserFileWrite::dropStaged()
{
    if (!m_staged.isEmpty())
        removeSide(m_stagedIn, m_staged, m_staging ? Platform::stateOf(*m_staging) : m_stagedState);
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

QString UserFileWrite::shownFolder() const
{
    return QFileInfo(m_target).absolutePath();
}

void UserFileWrite::findBackups()
{
    // A kept folder that another user may change names nothing: what is there may not be the
    // earlier content.
    if (!sweep().keptFolderSwept()) {
        QString notOwn;
        if (sweep().keptFolder(false, &notOwn))
            sweep().sweepKeptFolder();
        else
            sweep().skipKeptFolder();
    }
    if (!sweep().foundBackups())
        return;
    m_backupsFound = sweep().backupsOf(m_folder, m_name, shownFolder());
    QString notOwn;
    if (const Folder kept = sweep().keptFolder(false, &notOwn))
        m_backupsFound += sweep().backupsOf(kept, SideFiles::keptNameOf(m_target), kept->path());
    for (const QString &copy : std::as_const(m_backupsFound))
        G_WARN("UserFileWrite") << "an earlier write of" << m_target << "ended before its end; the earlier content stays in"
                                << copy;
}

QString UserFileWrite::refusal(const QString &path)
{
    SideFileSweep sweep;
    const SideFileSweep::Resolved resolved = sweep.resolve(path);
    if (!resolved.refusal.isEmpty())
        return resolved.refusal;
    return Platform::refusalIn(*resolved.folder->open(), resolved.folder->state(), resolved.name, resolved.state);
}

bool UserFileWrite::open()
{
    if (m_opened)
        return !m_failed;
    m_opened = true;
    if (!m_whole)
        m_hash = std::make_unique<UserFileWriteDigest>();
    if (!m_refused.isEmpty()) {
        fail(Result::Kind::Unchanged, m_refused);
        return false;
    }
    // The name as it is now, under the folder held: a link put in its place since gets nothing.
    QString link;
    m_earlierState = Platform::nameIn(*m_folder->open(), m_name, &link);
    if (m_earlierState.link) {
        fail(Result::Kind::Unchanged, tr("it was replaced while it was written"));
        return false;
    }
    m_hadEarlier = m_earlierState.exists;
    const QString refused = Platform::refusalIn(*m_folder->open(), m_folder->state(), m_name, m_earlierState);
    if (!refused.isEmpty()) {
        fail(Result::Kind::Unchanged, refused);
        return false;
    }
    // What writers killed before their end left beside the files of this folder goes first; the
    // copies of writes in place stay and are named.
    if (!m_options.noLeftoversSince) {
        sweep().sweepFolder(m_folder, shownFolder());
        findBackups();
    }
    // A new file would not be the one the other names see.
    if (m_hadEarlier && m_options.inPlaceAllowed && (m_earlierState.links > 1 || !sweep().mayChangeFolder(m_folder))) {
        m_inPlace = true;
        return m_whole || stageInPlace();
    }
    QString reason;
    int code = 0;
    Descriptor file = createSide(*m_folder->open(), QString(), m_target, SideFiles::Kind::Staged, &m_staged, &reason,
                                 !m_hadEarlier, &code);
    if (!file.isOpen()) {
        m_staged.clear();
        const bool full = Platform::takesNoMoreNames(*m_folder->open(), code);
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

// A file of a write in place goes beside the file, made there by this user alone and held by what
// it is, so that another user who may change the folder can take its name but never what it
// holds; the user's state folder takes it only where the file's folder takes no new file or its
// volume has no room.
bool UserFileWrite::besideElseKept(const MakeIn &make, QString *reason)
{
    QString notBeside;
    if (Platform::mayChangeFolder(*m_folder->open())) {
        if (make(m_folder, QString(), &notBeside))
            return true;
        notBeside = placeText(m_folder->path(), notBeside);
    } else {
        notBeside = errorText(EACCES);
    }
    QString notKept;
    bool made = false;
    if (const Folder kept = sweep().keptFolder(true, &notKept)) {
        made = make(kept, Platform::keptFolder(), &notKept);
        if (!made)
            notKept = placeText(kept->path(), notKept, true);
    } else if (notKept.isEmpty()) {
        notKept = placeText(Platform::keptFolder(), errorText(ENOENT), true);
    }
    if (!made)
        *reason = tr("beside it: %1; in the state folder: %2").arg(notBeside, notKept);
    return made;
}

QString UserFileWrite::placeText(const QString &folder, const QString &reason, bool named)
{
    if (Platform::isOutOfRoom(reason))
        return noRoomText(folder, reason);
    return named ? QStringLiteral("%1: %2").arg(folder, reason) : reason;
}

// The new content of a write in place waits in a file of the program's alone (mode 0600).
bool UserFileWrite::stageInPlace()
{
    Descriptor file;
    const auto create = [this, &file](const Folder &folder, const QString &inFolder, QString *reason) {
        file = createSide(*folder->open(), inFolder, m_target, SideFiles::Kind::Staged, &m_staged, reason);
        if (file.isOpen())
            m_stagedIn = folder;
        return file.isOpen();
    };
    QString reason;
    if (!besideElseKept(create, &reason)) {
        m_staged.clear();
        fail(Result::Kind::Unchanged, tr("its new content has no place to wait in while it is written (%1)").arg(reason));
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
        const bool full = Platform::isOutOfRoom(reason);
        if (full && m_inPlace)
            reason = noRoomText(QFileInfo(m_staged).absolutePath(), reason);
        const bool aside = m_inPlace && m_stagedIn == m_folder && full && stageAside(piece, &reason);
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
    QString why;
    const Folder kept = sweep().keptFolder(true, &why);
    QString path;
    Descriptor file;
    if (kept)
        file = createSide(*kept->open(), Platform::keptFolder(), m_target, SideFiles::Kind::Staged, &path, &why);
    if (!file.isOpen()) {
        if (kept)
            why = placeText(kept->path(), why, true);
        else if (why.isEmpty())
            why = placeText(Platform::keptFolder(), errorText(ENOENT), true);
        *reason = tr("%1; in the state folder: %2").arg(*reason, why);
        return false;
    }
    // What is staged so far follows, in the order written, then the piece that found no room.
    const auto put = [&file, &why](QByteArrayView written, qint64) {
        return Platform::writeAll(file, written.data(), written.size(), &why);
    };
    const bool moved = Platform::readPieces(readerOf(*m_staging, &why), m_newSize, put, &why, 0) == m_newSize
            && Platform::writeAll(file, piece.data(), piece.size(), &why);
    if (!moved) {
        removeMade(*kept->open(), path, &file, &m_leftOver);
        *reason = tr("%1; in the state folder: %2").arg(*reason, placeText(kept->path(), why, true));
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

// Judged by the descriptor opened, never by the name looked up again: by then the name may hold
// yet another file, or one that the volume gave the number of the file checked, which is gone.
Platform::Descriptor UserFileWrite::openEarlier(QString *reason)
{
    Platform::State now;
    Descriptor file = Platform::openRegular(*m_folder->open(), m_name, false, &now, reason);
    if (!file.isOpen() || now.sameFileOfOwner(m_earlierState))
        return file;
    // Another writer's file, renamed into the name since: what this write replaces now.
    const QString refused = Platform::refusalIn(*m_folder->open(), m_folder->state(), m_name, now);
    if (!refused.isEmpty()) {
        *reason = refused;
        return Descriptor();
    }
    m_earlierState = now;
    return file;
}

// The staged file becomes who the earlier file is. Where it cannot, and the file may be written
// in place, it is, from the staged file (or the caller's bytes) then. Either way the staged file
// is closed now and held by what it is: a write of many files holds no descriptor per file.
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
        Descriptor earlier = openEarlier(&reason);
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
            // The staged file stays beside the file as the side file it is copied in from: held by
            // what it is, it may stand in a folder others change.
            if (m_whole)
                dropStaged();
        }
        if (m_staging)
            m_stagedState = Platform::stateOf(*m_staging);
    }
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
    Descriptor file = Platform::openChecked(*m_stagedIn->open(), nameOf(m_staged), m_stagedState, false, &reason);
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
        if (!Platform::syncVolume(*folderOf.value(volume.key())->open(), &reason))
            continue;
        for (UserFileWrite *write : volume.value())
            write->m_flushed = true;
    }
}

// The staged file, read back whole, holds the new content; for a write in place the side file it
// copies from (the caller's bytes need none), and the file once it is written.
bool UserFileWrite::check()
{
    if (m_checked || (m_inPlace && m_staged.isEmpty()))
        return !m_failed;
    if (!flush())
        return false;
    QString reason;
    const Descriptor staged = Platform::openChecked(*m_stagedIn->open(), nameOf(m_staged), m_stagedState, false, &reason);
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
