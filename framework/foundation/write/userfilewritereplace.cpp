// Replacing a file with its new content, and putting its earlier content back where the
// replacement fails or is undone; then what the write held goes.
#include "userfilewrite.h"

#include "glogstream.h"
#include "sidefiles.h"
#include "userfilecopies.h"

#include <QFileInfo>
#include <QSet>

namespace Platform = UserFilePlatform;
using Platform::Descriptor;
using namespace UserFileCopies;

namespace {

// How long a write in place waits for another write of the same file to end.
constexpr int lockWaitMs = 20000;

} // namespace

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
    const auto folder = m_folder->open();
    // Held open until the file in the name is judged: no file made meanwhile gets its number, so
    // one with its number is this write's, not one made after another write removed it.
    const Descriptor renamed = Platform::openChecked(*m_stagedIn->open(), nameOf(m_staged), staged, false, &reason);
    if (!renamed.isOpen()) {
        dropStaged();
        release();
        fail(Result::Kind::Unchanged, reason);
        return false;
    }
    bool swapped = false;
    if (m_held == Held::Swap) {
        bool unsupported = false;
        swapped = Platform::exchangeIn(*folder, nameOf(m_staged), m_name, &reason, &unsupported);
        if (!swapped && !unsupported) {
            dropStaged();
            release();
            fail(Result::Kind::Unchanged, reason);
            return false;
        }
        m_held = Held::Nothing;
        if (swapped) {
            // Unless a volume took the swap for a rename, the staged name holds the file the name
            // held: the earlier one, or another writer's that took its place since.
            const Platform::State kept = Platform::stateIn(*folder, nameOf(m_staged));
            if (kept.exists) {
                m_held = Held::Link;
                m_side = m_staged;
                m_sideIn = m_folder;
                m_earlierState = kept;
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
    if (!swapped && !Platform::renameBetween(*folder, nameOf(m_staged), *folder, m_name, &reason)) {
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
    // The file in place must be the one read back, whole, and hold what it should. Another file
    // there is another writer's, come since: the later content, which stays.
    const Platform::State now = Platform::stateIn(*folder, m_name);
    if (now.exists && !now.sameFile(staged))
        return finishReplace(true, QString());
    if (!now.sameFile(staged) || now.size != m_newSize) {
        reason = lostText();
        if (m_options.check) {
            QByteArray back;
            const Descriptor file = Platform::openChecked(*folder, m_name, staged, false, &reason);
            if (file.isOpen() && Platform::readWhole(file, &back, &reason, m_newSize))
                reason = m_options.check(back);
            if (reason.isEmpty())
                reason = lostText();
        }
        return finishReplace(false, reason);
    }
    return finishReplace(true, QString());
}

// The file is opened once, locked against the program's other writes of it, and must still be the
// file checked; what it holds then is its earlier content, which goes to the copy, flushed, before
// the new content goes over it. The new size is taken before the file's first byte changes. Once
// read back, the file, its side file and its lock are let go; the copy stays named until the
// commit is over, for a put-back.
bool UserFileWrite::replaceInPlace()
{
    QString reason;
    Descriptor target = Platform::openChecked(*m_folder->open(), m_name, m_earlierState, true, &reason);
    if (target.isOpen() && !Platform::lockForWriting(target, lockWaitMs, &reason))
        target = Descriptor();
    // The side file checked, held from here on: its name may be another's by now.
    Descriptor from;
    if (target.isOpen() && !m_staged.isEmpty())
        from = Platform::openChecked(*m_stagedIn->open(), nameOf(m_staged), m_stagedState, false, &reason);
    if (!target.isOpen() || (!m_staged.isEmpty() && !from.isOpen())) {
        G_WARN("UserFileWrite") << m_target << "is not written:" << reason;
        release();
        fail(Result::Kind::Unchanged, reason);
        return false;
    }
    const qint64 held = Platform::stateOf(target).size;
    m_earlierState.size = held;
    Descriptor backup;
    if (!fillBackup(target, &backup, &reason)) {
        release();
        fail(Result::Kind::Unchanged, tr("its earlier content cannot be kept while it is replaced (%1)").arg(reason));
        return false;
    }
    bool changed = false;
    bool good = writeOver(target, held, from.isOpen() ? &from : nullptr, from.isOpen() ? nullptr : &m_bytes, m_newSize,
                          &changed, &reason);
    if (!good && !changed) {
        if (Platform::isOutOfRoom(reason))
            reason = noRoomText(m_folder->path(), reason);
        G_INFO("UserFileWrite") << m_target << "is not written, and holds what it held:" << reason;
        release();
        fail(Result::Kind::Unchanged, reason);
        return false;
    }
    m_replaced = true;
    if (good && m_options.check) {
        QByteArray back;
        good = Platform::readWhole(readerOf(target, &reason), &back, &reason, m_newSize);
        if (good)
            reason = m_options.check(back);
        good = good && reason.isEmpty();
    }
    if (!good) {
        putBack(reason, false, &target, &backup);
        return false;
    }
    from = Descriptor();
    dropStaged();
    m_written = sweep().holdWritten(std::move(target));
    return finishReplace(true, QString());
}

bool UserFileWrite::fillBackup(const Descriptor &target, Descriptor *backup, QString *reason)
{
    const auto copyIn = [&](const Folder &folder, const QString &inFolder, QString *why) {
        const auto held = folder->open();
        Descriptor file;
        QString name;
        if (folder == m_sideIn && m_held == Held::Reserved) {
            file = Platform::openChecked(*held, nameOf(m_side), m_sideState, true, why);
            name = m_side;
        } else {
            file = createSide(*held, inFolder, m_target, SideFiles::Kind::Staged, &name, why);
        }
        if (!file.isOpen())
            return false;
        if (!fillSide(target, file, *held, inFolder, m_target, SideFiles::Kind::Backup, m_earlierState, &name, why,
                      true)) {
            removeMade(*held, name, &file, &m_leftOver);
            if (folder == m_sideIn)
                m_side.clear();
            return false;
        }
        m_side = name;
        m_sideIn = folder;
        m_sideState = Platform::stateOf(file);
        *backup = std::move(file);
        return true;
    };
    // Into the file reserved for it; where that fails, beside the file or in the state folder
    // as a new file does.
    const Folder reservedIn = m_sideIn;
    QString notReserved;
    if (m_held == Held::Reserved && copyIn(reservedIn, reservedIn == m_folder ? QString() : Platform::keptFolder(),
                                           &notReserved)) {
        m_held = Held::Backup;
        return true;
    }
    m_held = Held::Nothing;
    if (!besideElseKept(copyIn, reason))
        return false;
    m_held = Held::Backup;
    return true;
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

bool UserFileWrite::holdsNew(const Descriptor &file, QString *reason) const
{
    const Descriptor reader = readerOf(file, reason);
    return reader.isOpen()
            && (m_whole ? holds(reader, m_bytes, reason) : holdsDigest(reader, m_newSize, m_digest, reason));
}

bool UserFileWrite::putBackInPlace(const Descriptor *target, const Descriptor *backup)
{
    QString reason;
    Descriptor reopened;
    // Still held, and locked, since it was written: nothing but this write came in between.
    const std::shared_ptr<const Descriptor> written = m_written.lock();
    if (!target && written)
        target = written.get();
    if (!target) {
        // The commit goes on after the write let the file go: another write may have come since,
        // and what it wrote stays.
        reopened = Platform::openChecked(*m_folder->open(), m_name, m_earlierState, true, &reason);
        if (reopened.isOpen() && !Platform::lockForWriting(reopened, lockWaitMs, &reason))
            reopened = Descriptor();
        if (!reopened.isOpen()) {
            keepBackupAsCopy(reason, false);
            return false;
        }
        QString notNew;
        if (!holdsNew(reopened, &notNew)) {
            keepBackupAsCopy(tr("another write replaced its content since"), true);
            return false;
        }
        target = &reopened;
    }
    Descriptor reopenedBackup;
    if (!backup) {
        reopenedBackup = Platform::openChecked(*m_sideIn->open(), nameOf(m_side), m_sideState, false, &reason);
        backup = &reopenedBackup;
    }
    bool changed = false;
    if (backup->isOpen()
        && writeOver(*target, Platform::stateOf(*target).size, backup, nullptr, m_earlierState.size, &changed, &reason))
        return true;
    keepBackupAsCopy(reason, false);
    // The put-back wrote over the file, which then holds neither content whole.
    m_result.newIsWhole = !changed && m_result.newIsWhole;
    return false;
}

void UserFileWrite::keepBackupAsCopy(const QString &reason, bool replacedSince)
{
    m_result.kind = Result::Kind::KeptIn;
    m_result.putBackReason = reason;
    m_result.replacedSince = replacedSince;
    m_result.copy = m_side;
    m_side.clear();
    m_sideState = Platform::State();
    m_held = Held::Nothing;
    if (m_result.copy.isEmpty())
        m_result.kind = Result::Kind::Lost;
}

void UserFileWrite::undo(const QString &reason)
{
    if (m_replaced && m_result.kind == Result::Kind::New)
        putBack(reason, true);
}

// Puts the earlier content back in place of the target. Where that cannot be done the earlier
// content stays in a copy that the result names, and the result says what the file holds.
void UserFileWrite::putBack(const QString &reason, bool newIsWhole, const Descriptor *target, const Descriptor *backup)
{
    m_result = Result();
    m_result.reason = reason;
    m_result.newIsWhole = newIsWhole;
    m_result.backups = m_backupsFound;
    m_result.leftOver = m_leftOver;
    const auto folder = m_folder->open();
    if (m_inPlace) {
        if (putBackInPlace(target, backup)) {
            m_result.kind = Result::Kind::PutBack;
            release();
            return;
        }
        // The copy stays, named.
        return;
    }
    // Where another writer's file took the name since, it stays: a file this write made goes
    // again only while it is still that file, and earlier content goes to a copy instead of over
    // another's.
    const Platform::State now = Platform::stateIn(*folder, m_name);
    const bool othersInPlace = now.exists && (now.device != m_device || now.inode != m_inode);
    m_result.replacedSince = othersInPlace;
    if (!m_hadEarlier) {
        if (now.exists && !othersInPlace)
            Platform::removeIn(*folder, m_name, nullptr);
        m_result.kind = Result::Kind::PutBack;
        return;
    }
    if (m_held == Held::Link || m_held == Held::Copy) {
        QString notRenamed = tr("it was replaced while it was written");
        if (!othersInPlace && Platform::renameBetween(*m_sideIn->open(), nameOf(m_side), *folder, m_name, &notRenamed)) {
            m_side.clear();
            m_sideState = Platform::State();
            m_held = Held::Nothing;
            m_result.kind = Result::Kind::PutBack;
            m_result.replacedSince = false;
            return;
        }
        m_result.putBackReason = othersInPlace ? tr("another write replaced it since") : notRenamed;
        m_result.copy = nameAsCopy(m_side);
        m_side.clear();
        m_sideState = Platform::State();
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
    QString why = tr("another write replaced it since");
    Descriptor made;
    const QString staged = othersInPlace ? QString()
                                         : writeSideFile(*folder, m_target, SideFiles::Kind::Staged, m_earlier,
                                                         m_earlierState, &m_earlierAttributes, &why, &m_leftOver, &made);
    if (!staged.isEmpty()) {
        if (Platform::renameBetween(*folder, nameOf(staged), *folder, m_name, &why)) {
            m_earlier.clear();
            m_held = Held::Nothing;
            m_result.kind = Result::Kind::PutBack;
            m_result.leftOver = m_leftOver;
            return;
        }
        removeMade(*folder, staged, &made, &m_leftOver);
    }
    m_result.putBackReason = why;
    QString notCopied;
    const QString copy = writeSideFile(*folder, m_target, SideFiles::Kind::Copy, m_earlier, m_earlierState,
                                       &m_earlierAttributes, &notCopied, &m_leftOver, &made);
    m_result.leftOver = m_leftOver;
    m_earlier.clear();
    m_held = Held::Nothing;
    m_result.kind = copy.isEmpty() ? Result::Kind::Lost : Result::Kind::KeptIn;
    m_result.copy = copy;
}

QString UserFileWrite::nameAsCopy(const QString &side)
{
    const auto folder = m_sideIn->open();
    const QString sideName = nameOf(side);
    QString copy;
    QString reason;
    bool noSecondNames = false;
    const int named = withFreshName(m_target, SideFiles::Kind::Copy, QString(), &copy, [&](const QString &fresh) {
        bool clash = false;
        if (Platform::linkIn(*folder, sideName, fresh, &reason, &clash))
            return 0;
        if (clash)
            return EEXIST;
        // No second name here: the name is changed instead, where the system still renames.
        noSecondNames = true;
        if (Platform::renameIn(*folder, sideName, fresh, &reason, &clash))
            return 0;
        return clash ? EEXIST : EIO;
    });
    if (named == 0) {
        if (!noSecondNames)
            removeSide(m_sideIn, side, m_sideState);
        return QFileInfo(side).absolutePath() + QLatin1Char('/') + nameOf(copy);
    }
    // Nor a new name: the content goes to a copy of that kind, and the side file with it.
    const Descriptor held = m_sideState.exists ? Platform::openChecked(*folder, sideName, m_sideState, false, &reason)
                                               : Descriptor();
    if (held.isOpen()) {
        const Platform::State info = Platform::stateOf(held);
        Descriptor made;
        const QString other = copyBeside(held, *folder, QString(), m_target, SideFiles::Kind::Copy, info, &reason,
                                         &m_leftOver, &made);
        if (!other.isEmpty()) {
            removeSide(m_sideIn, side, m_sideState);
            return other;
        }
    }
    return side;
}

void UserFileWrite::syncFolders(const std::vector<UserFileWrite *> &writes)
{
    QSet<const HeldFolder *> synced;
    for (UserFileWrite *write : writes) {
        if (write->m_inPlace || !write->m_replaced || !write->m_result.isNew())
            continue;
        if (synced.contains(write->m_folder.get()))
            continue;
        synced.insert(write->m_folder.get());
        QString reason;
        // The file is replaced and read back; only a crash of the system now could lose the
        // rename, which the log then explains.
        if (!Platform::syncFolder(*write->m_folder->open(), &reason))
            G_WARN("UserFileWrite") << "the folder of" << write->m_target << "could not be flushed" << reason;
    }
}

void UserFileWrite::release()
{
    dropStaged();
    if (!m_side.isEmpty())
        removeSide(m_sideIn, m_side, m_sideState);
    m_side.clear();
    m_sideIn.reset();
    m_sideState = Platform::State();
    m_earlier.clear();
    m_earlierAttributes.clear();
    m_held = Held::Nothing;
    sweep().letGoWritten(m_written.lock());
    m_written.reset();
    // The file holds the new content whole: the earlier copies that killed writes of it left
    // unnamed are no one's any more.
    if (m_replaced && m_result.isNew() && m_folder)
        sweep().removeEarlierCopiesOf(m_folder, m_name);
}
