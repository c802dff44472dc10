// Keeping a file's earlier content while a write replaces it: swapped names, a second name, a
// copy beside it or its bytes; for a write in place, a file made for its copy.
#include "userfilewrite.h"

#include "glogstream.h"
#include "sidefiles.h"
#include "userfilecopies.h"

#include <algorithm>
#include <cerrno>

namespace Platform = UserFilePlatform;
using Platform::Descriptor;
using namespace UserFileCopies;

namespace {

QString errorText(int code)
{
    return Platform::errorText(code);
}

} // namespace

// The names swapped in the replacement where the volume can, else the earlier content beside the
// file. A write in place makes the file its copy goes into.
bool UserFileWrite::keep(qint64 *memoryLeft)
{
    if (!m_hadEarlier)
        return true;
    if (m_inPlace)
        return reserveBackup();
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
    const auto folder = m_folder->open();
    Descriptor empty = createSide(*folder, QString(), m_target, SideFiles::Kind::Staged, &probe, &reason);
    if (!empty.isOpen())
        return false;
    const Platform::State emptyState = Platform::stateOf(empty);
    empty = Descriptor();
    bool unsupported = false;
    const bool answered = Platform::exchangeIn(*folder, nameOf(m_staged), nameOf(probe), &reason, &unsupported);
    // A volume that takes the swap for a rename leaves nothing under the staged name.
    const bool swapped = answered && Platform::stateIn(*folder, nameOf(m_staged)).exists;
    // Either way the staged bytes now bear the probe's name.
    if (answered)
        std::swap(m_staged, probe);
    if (answered || unsupported)
        sweep().setSwapsNames(device, swapped);
    // The probe's name holds the empty file unless the swap was taken for a rename.
    removeSide(m_folder, probe, answered && !swapped ? Platform::State() : emptyState);
    return swapped;
}

// A hard link where the file system makes one, else a copy beside the file, else its bytes while
// *memoryLeft allows; each of the file in the name, which another writer may have put there
// since this write began: a rename lets the last writer win.
bool UserFileWrite::keepBeside(qint64 *memoryLeft)
{
    const auto folder = m_folder->open();
    QString notLinked;
    QString side;
    const int linked = withFreshName(m_target, SideFiles::Kind::Kept, QString(), &side, [&](const QString &fresh) {
        bool clash = false;
        if (Platform::linkIn(*folder, m_name, fresh, &notLinked, &clash))
            return 0;
        return clash ? EEXIST : EPERM;
    });
    if (linked == 0) {
        const Platform::State kept = Platform::stateIn(*folder, nameOf(side));
        if (kept.regular) {
            m_earlierState = kept;
            m_held = Held::Link;
            m_side = side;
            m_sideIn = m_folder;
            return true;
        }
        // The name no longer names a file.
        removeSide(m_folder, side, Platform::State());
    }
    // Other than a name clash: this filesystem makes no second name (no hard links). A copy
    // beside the file comes back by a rename, which needs no room on the disk; the bytes in memory
    // need room again to be put back.
    QString reason;
    Descriptor earlier = openEarlier(&reason);
    if (!earlier.isOpen()) {
        dropStaged();
        fail(Result::Kind::Unchanged, reason);
        return false;
    }
    Descriptor copy;
    m_side = copyBeside(earlier, *folder, QString(), m_target, SideFiles::Kind::Kept, m_earlierState, &reason,
                        &m_leftOver, &copy);
    if (!m_side.isEmpty()) {
        m_held = Held::Copy;
        m_sideIn = m_folder;
        m_sideState = Platform::stateOf(copy);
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

// Before the file is written in place, the file its copy goes into is made, with room for the
// earlier content where the volume reserves room: beside the file, else, where its folder takes
// no new file or its volume has no room, in the user's state folder. What a write refused here
// leaves every file of its commit untouched; the copy itself is made once the write holds the
// file.
bool UserFileWrite::reserveBackup()
{
    // What the file may hold must fit under the file-size limit, for as long as it is in place
    // and when it is put back: otherwise the write is refused now.
    const qint64 limit = Platform::fileSizeLimit();
    if (limit >= 0 && std::max(m_newSize, m_earlierState.size) > limit) {
        release();
        fail(Result::Kind::Unchanged, errorText(EFBIG));
        return false;
    }
    const auto reserve = [this](const Folder &folder, const QString &inFolder, QString *reason) {
        const auto held = folder->open();
        QString name;
        const Descriptor file = createSide(*held, inFolder, m_target, SideFiles::Kind::Staged, &name, reason);
        if (!file.isOpen())
            return false;
        if (!Platform::reserveRoom(file, m_earlierState.size, reason)) {
            removeMade(*held, name, &file, &m_leftOver);
            return false;
        }
        m_side = name;
        m_sideIn = folder;
        m_sideState = Platform::stateOf(file);
        return true;
    };
    QString reason;
    if (!besideElseKept(reserve, &reason)) {
        release();
        fail(Result::Kind::Unchanged, tr("its earlier content cannot be kept while it is replaced (%1)").arg(reason));
        return false;
    }
    m_held = Held::Reserved;
    // A file that grows needs the room first: without it the write is refused untouched.
    const qint64 room = Platform::roomIn(*m_folder->open());
    if (m_newSize > m_earlierState.size && room >= 0 && room < m_newSize - m_earlierState.size + 4096) {
        release();
        fail(Result::Kind::Unchanged, noRoomText(m_folder->path(), errorText(ENOSPC)));
        return false;
    }
    return true;
}
