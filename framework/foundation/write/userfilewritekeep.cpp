// Keeping a file's earlier content while a write replaces it: swapped names, a second name, a
// copy beside it or its bytes; for a write in place, the file opened once and a flushed copy.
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

// The files a write in place holds open: the file, its side file and its copy.
constexpr int filesHeldInPlace = 3;

QString errorText(int code)
{
    return Platform::errorText(code);
}

} // namespace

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
