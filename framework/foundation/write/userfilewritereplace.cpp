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
    // The file in place must be the one read back, whole, and hold what it should. Another file
    // there is another writer's, come since: the later content, which stays.
    const Platform::State now = Platform::stateIn(*m_folder, name);
    if (now.exists && !now.sameFile(staged))
        return finishReplace(true, QString());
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
    // Where another writer's file took the name since, it stays: a file this write made goes
    // again only while it is still that file, and earlier content goes to a copy instead of over
    // another's.
    const Platform::State now = Platform::stateIn(*m_folder, name);
    const bool othersInPlace = now.exists && (now.device != m_device || now.inode != m_inode);
    if (!m_hadEarlier) {
        if (now.exists && !othersInPlace)
            Platform::removeIn(*m_folder, name, nullptr);
        m_result.kind = Result::Kind::PutBack;
        return;
    }
    if (m_held == Held::Link || m_held == Held::Copy) {
        QString notRenamed = tr("it was replaced while it was written");
        if (!othersInPlace && Platform::renameBetween(*m_sideIn, nameOf(m_side), *m_folder, name, &notRenamed)) {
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
    QString why = tr("it was replaced while it was written");
    Descriptor made;
    const QString staged = othersInPlace ? QString()
                                         : writeSideFile(*m_folder, m_target, SideFiles::Kind::Staged, m_earlier,
                                                         m_earlierState, &m_earlierAttributes, &why, &m_leftOver, &made);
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
