// The one road by which the program writes a file of the user's: its options, and the object.
#ifndef USERFILEWRITE_H
#define USERFILEWRITE_H

#include "userfileplatform.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class HeldFolder;
class SideFileSweep;
class UserFileWriteDigest;

// How UserFileWrite writes one file.
struct UserFileWriteOptions
{
    // Tells whether bytes read back from the written file are what it should hold; empty when
    // they are, otherwise the reason for the user.
    using Check = std::function<QString(const QByteArray &readBack)>;

    // A writable file is written in place where no new file could take its place: its folder
    // takes no new file, or a new file would not be the same file to its other names, owner or
    // group. Its earlier content is flushed to a copy first.
    bool inPlaceAllowed = false;
    // Besides being the bytes written, what the file must hold.
    Check check;
    // Sweeps the leftovers of writers that are gone from the file's folder before the first
    // file is written into it; a write of many files shares one, so that each folder is looked at
    // once. Without one, the write sweeps the folder itself.
    SideFileSweep *sweep = nullptr;
    // The caller knows that no writer of this file has ended before its end since the file's
    // folder was last swept (its writers take a lock, which a killed one leaves behind): the write
    // neither sweeps nor looks for copies that such writers left.
    bool noLeftoversSince = false;
};

// The one road by which a file of the user's gets new content, one object per write of one file, in
// QSaveFile's shape: open, write the new content in pieces (not kept whole), commit. Until the
// replacement the file holds its earlier content whole; after it, the new content read back whole.
// The new content is staged beside the file with its owner, group, permissions and extended
// attributes and renamed over it (or swapped with it), the earlier content held under a second
// name, in a copy beside it or in memory. Where no new file can be who the file is (a second hard
// name, an owner or group this process may not give, a folder that takes no new file) and the
// options allow it, the file is written in place: the new content waits in a side file (beside the
// file, else in the user's state folder; the one-call write keeps the caller's bytes instead), the
// earlier content goes to a flushed copy, which a kill leaves for the next write of the file to
// name, and the commit copies the new content into the file. A replacement that fails its check or
// is undone puts the earlier content back, or leaves it in a copy the result names (KeptIn). Where
// it was held only in memory and no copy could be written, or a volume took the swap of names for a
// rename, it is gone (Lost) and the file holds what the replacement left. Cancelling, or destroying
// the object before commit, leaves the file and its folder as they were. A write of many files
// commits through UserFileWriteBatch. The object belongs to its caller.
class UserFileWrite
{
    Q_DECLARE_TR_FUNCTIONS(UserFileWrite)

public:
    // How much earlier content all files of one commit may hold in memory together.
    static constexpr qint64 bytesBound = 16 * 1024 * 1024;

    using Check = UserFileWriteOptions::Check;
    using Options = UserFileWriteOptions;

    // What the file holds once the write is over.
    struct Result
    {
        enum class Kind {
            New,       // the new content, read back whole
            Unchanged, // what it held before: nothing was replaced
            PutBack,   // it was replaced, then its earlier content came back (or it is gone again)
            KeptIn,    // what replaced it; its earlier content is in copy
            Lost,      // what replaced it; its earlier content could not be kept
        };
        Kind kind = Kind::Unchanged;
        // Why the write failed or was undone, in the system's words.
        QString reason;
        // KeptIn and Lost: why the earlier content could not be put back.
        QString putBackReason;
        // KeptIn: the copy that holds the earlier content; the program never removes it.
        QString copy;
        // KeptIn and Lost: whether the file holds the new content whole (not what a failed
        // write left of it).
        bool newIsWhole = true;
        // KeptIn and Lost: the file holds what another writer put there after this write, which
        // stays (neither content of this write).
        bool replacedSince = false;
        // Copies with the earlier content of this file that earlier writes in place, ended
        // before their end, left; the program never removes them.
        QStringList backups;
        // Files this write made on the way and could not remove (named in the log too).
        QStringList leftOver;

        bool isNew() const { return kind == Kind::New; }
        // "Failed to write <path>: <reason>", followed, where the earlier content is not back,
        // by a line that says what the file holds and where its earlier content is, and by a
        // line for each file left over.
        QString failureText(const QString &path) const;
        // The line for a file that was replaced and could not be put back; empty otherwise.
        QString notPutBackText(const QString &path) const;
        // The lines that name the backups, one per copy, and the files left over; empty without
        // any.
        QString backupsText(const QString &path) const;
    };

    explicit UserFileWrite(const QString &path, Options options = {});
    // Without a commit, as cancel().
    ~UserFileWrite();
    UserFileWrite(const UserFileWrite &) = delete;
    UserFileWrite &operator=(const UserFileWrite &) = delete;

    // Opens, writes and commits bytes in one go; the bytes are the caller's and are read back
    // against directly.
    static Result write(const QString &path, const QByteArray &bytes, Options options = {});

    // Chooses the road and makes the staged file. False, with the result Unchanged, when the
    // file cannot be written; write and commit open it when it is not open yet.
    bool open();
    // The next bytes of the new content; they are not kept. False, with the result Unchanged,
    // once they cannot be written; the pieces after that are dropped.
    bool write(QByteArrayView piece);
    // Flushes the new content, reads back what the kernel then holds of it (through a descriptor
    // of its own, not from the device), keeps the earlier content, replaces the file, makes its
    // name durable and releases what it held. False when the file does not hold the new content;
    // result() says what it holds.
    bool commit();
    // Removes what the write made: the file and its folder stay as they were.
    void cancel();

    const Result &result() const { return m_result; }
    // The file written, links followed.
    const QString &target() const { return m_target; }

    // Why the file that path names cannot be replaced by this user at all; empty when nothing
    // stands in the way.
    static QString refusal(const QString &path);

    // The steps of a commit, in their order, each false with the result saying why: commit()
    // runs them for this write alone, UserFileWriteBatch for all its writes together.
    // Ends the staged file: it becomes who the earlier file is, or the file is written in place.
    bool endWriting();
    // Makes the staged bytes reach the disk, unless flushTogether did.
    bool flush();
    // One sync of each volume that holds many of the staged files and syncs as a whole; the
    // others' flush syncs each file.
    static void flushTogether(const std::vector<UserFileWrite *> &writes);
    // Reads back what the kernel holds of the staged file after its flush, through a descriptor of
    // its own, and checks it.
    bool check();
    // Holds the earlier content whole: swapped names, a second name, a copy beside the file or
    // bytes in memory, which use up *memoryLeft (which must last until replace); for a write in
    // place a flushed copy beside the file or in the user's state folder.
    bool keep(qint64 *memoryLeft);
    // Puts the new content in place and checks what reached the disk.
    bool replace();
    // The folders of the replaced files are flushed, each once.
    static void syncFolders(const std::vector<UserFileWrite *> &writes);
    // Undoes a replacement that was good, for the failure of another file of the same commit.
    void undo(const QString &reason);
    // What the write held goes: the staged file, the earlier content and, once the file holds
    // the new content, the earlier copies that writes of the same file killed before their end
    // left unnamed.
    void release();

private:
    // Swap: nothing yet, the replacement swaps the names; after it the side name holds the
    // earlier content, as a Link's does. Reserved: a write in place has made the file its copy
    // goes into, which is filled, and becomes a Backup, once the write holds the file.
    enum class Held { Nothing, Swap, Link, Bytes, Copy, Reserved, Backup };
    using Folder = std::shared_ptr<const HeldFolder>;
    using Descriptor = UserFilePlatform::Descriptor;

    void fail(Result::Kind kind, const QString &reason);
    bool writeStaged(QByteArrayView piece);
    // A write in place of content that arrives in pieces waits for it in a side file.
    bool stageInPlace();
    // Makes a file of a write in place by make, in folder (named as inside inFolder, the file's
    // own folder when empty).
    using MakeIn = std::function<bool(const Folder &folder, const QString &inFolder, QString *reason)>;
    // Makes a file of a write in place by make beside the file, else, where its folder takes no
    // new file or its volume has no room, in the user's state folder; false, with the reason
    // naming both, where neither takes it.
    bool besideElseKept(const MakeIn &make, QString *reason);
    // The staged side file of a write in place goes on in the user's state folder, with what it
    // holds so far and then piece, where the file's volume has no room for it.
    bool stageAside(QByteArrayView piece, QString *reason);
    // The file in the name, opened once: the one checked, or, where another writer's file took the
    // name since, theirs, which this write then replaces in its turn (a rename lets the last
    // writer win).
    Descriptor openEarlier(QString *reason);
    bool keepBeside(qint64 *memoryLeft);
    // A write in place makes the file that is to hold the file's earlier content, with room for it.
    bool reserveBackup();
    // Whether the staged file's volume swaps names; a write of many files finds out on its
    // first file, before any file is replaced.
    bool swapsNames();
    bool replaceInPlace();
    // Fills the reserved copy with what target holds now, flushed and named as a backup, and
    // gives it in *backup.
    bool fillBackup(const Descriptor &target, Descriptor *backup, QString *reason);
    bool finishReplace(bool good, const QString &reason);
    // Puts the earlier content back into the file written in place: through target where this
    // write still holds it (and its lock), else through the file opened and locked again, and only
    // while it still holds this write's bytes.
    // backup: the copy, where this write still holds it.
    bool putBackInPlace(const Descriptor *target, const Descriptor *backup);
    // Whether file holds the new content whole.
    bool holdsNew(const Descriptor &file, QString *reason) const;
    // newIsWhole: whether the file in place holds the new content whole.
    void putBack(const QString &reason, bool newIsWhole, const Descriptor *target = nullptr,
                 const Descriptor *backup = nullptr);
    // The copy of a write in place stays, named, for the reason given.
    void keepBackupAsCopy(const QString &reason, bool replacedSince);
    // Gives the kept side file a name the program never removes; the name it has then.
    QString nameAsCopy(const QString &side);
    void dropStaged();
    // Removes a side file this write made in folder while its name names the file made; one
    // that stays is named in the result.
    void removeSide(const Folder &folder, const QString &name, const UserFilePlatform::State &made);
    SideFileSweep &sweep();
    // Names the copies that writes in place of this file, killed before their end, left.
    void findBackups();
    // The folder of the file as this write names it.
    QString shownFolder() const;
    // Why a write of the file cannot go on: the volume that holds folder has no room (reason).
    static QString noRoomText(const QString &folder, const QString &reason);
    // What failed in folder: the volume that has no room, else the reason (after the folder,
    // named).
    static QString placeText(const QString &folder, const QString &reason, bool named = false);

    QString m_path;
    Options m_options;
    std::unique_ptr<SideFileSweep> m_ownSweep;
    QString m_target;
    Folder m_folder;          // the target's folder, held from the start
    QString m_name;           // the target's name in it
    QString m_refused;        // why the path cannot be written at all
    Result m_result;
    QStringList m_backupsFound;
    QStringList m_leftOver;
    QByteArray m_bytes;       // static write: the new content, shared with the caller
    bool m_whole = false;     // the new content is m_bytes; else its digest is checked
    qint64 m_newSize = 0;
    QString m_staged;         // the new content beside the target, or for a write in place aside
    Folder m_stagedIn;        // the folder that holds m_staged
    // Open while written; once ended the staged file is held by what it is (m_stagedState).
    std::unique_ptr<UserFilePlatform::Descriptor> m_staging;
    qint64 m_writtenOutAt = 0;
    std::unique_ptr<UserFileWriteDigest> m_hash;
    QByteArray m_digest;
    bool m_opened = false;
    bool m_failed = false;
    bool m_ended = false;
    bool m_flushed = false;
    bool m_checked = false;
    bool m_inPlace = false;
    bool m_hadEarlier = false;
    bool m_replaced = false;
    Held m_held = Held::Nothing;
    QString m_side;           // Link, Copy, Reserved, Backup: the second name
    Folder m_sideIn;          // the folder that holds m_side
    UserFilePlatform::State m_sideState; // Copy, Reserved, Backup: the copy, as it was made
    QByteArray m_earlier;     // Bytes: the earlier content
    UserFilePlatform::Attributes m_earlierAttributes; // Bytes: the earlier extended attributes
    qint64 *m_memoryLeft = nullptr; // Swap: what keepBeside may use where the swap fails
    UserFilePlatform::State m_earlierState;
    UserFilePlatform::State m_stagedState;   // the staged file once it is written
    // A write in place once it is replaced: the file and its lock, while the sweep holds them.
    std::weak_ptr<const UserFilePlatform::Descriptor> m_written;
    unsigned long long m_device = 0; // the file renamed into place
    unsigned long long m_inode = 0;
};

#endif
