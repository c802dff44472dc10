#ifndef USERFILEWRITE_H
#define USERFILEWRITE_H

#include "userfileplatform.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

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

// The one road by which a file of the user's gets new content. Until the replacement the file
// holds its earlier content whole (a write in place first flushes it to a copy, which a kill
// leaves for the next write of the file to name); after it, the new content read back whole.
// A replacement that fails its check or is undone puts the earlier content back, or leaves it in
// a copy the result names (KeptIn). Where it was held only in memory and no copy could be
// written, or a volume took the swap of names for a rename, it is gone (Lost) and the file holds
// what the replacement left. The file stays who it was: owner, group, permissions, extended
// attributes and other names. One object serves one write of one file and belongs to its
// caller; a write of many files runs the steps for each, so that it can undo the ones replaced
// before one that fails.
class UserFileWrite
{
    Q_DECLARE_TR_FUNCTIONS(UserFileWrite)

public:
    // How much earlier content all files of one write may hold in memory together.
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
    ~UserFileWrite();
    UserFileWrite(const UserFileWrite &) = delete;
    UserFileWrite &operator=(const UserFileWrite &) = delete;

    // Writes, keeps, replaces and releases in one go.
    static Result write(const QString &path, const QByteArray &bytes, Options options = {});

    enum class Progress { More, Done, Failed };

    // 1. Writes bytes beside the file, with the earlier file's owner, group, permissions and
    // extended attributes. Where the file cannot be replaced by a new one without changing who
    // it is (a second hard name, an owner or group this process may not give) and the options
    // allow it, it is written in place instead, and staging only takes the bytes. False, with
    // the result Unchanged, when they cannot be written.
    bool stage(const QByteArray &bytes);
    // The same in pieces of at most pieceBound bytes (no bound when negative): called with the
    // same bytes until it is no longer More.
    Progress stageSome(const QByteArray &bytes, qint64 pieceBound);
    // The same for bytes that arrive a piece at a time and are not kept whole: a digest of them
    // is what the read-back is compared with. Every piece goes through stagePiece, then
    // endStaging once after the last (also for no bytes at all). False, with the result
    // Unchanged, once they cannot be written; the pieces after that are dropped.
    bool stagePiece(QByteArrayView piece);
    bool endStaging();
    // 2. Makes the staged bytes reach the disk, unless flushTogether did. False, with the result
    // Unchanged, when they did not.
    bool flush();
    // Flushes the staged files of many writes together: one sync of each volume that holds many
    // of them and syncs as a whole; the others' flush syncs each file.
    static void flushTogether(const std::vector<UserFileWrite *> &writes);
    // 3. Reads the staged file back through a descriptor of its own and checks it. False, with
    // the result Unchanged, when it does not hold what it should.
    bool check();
    // 4. Holds the earlier content whole: where the volume swaps two names in one step, the
    // replacement swaps the staged file with the file, so that the staged name holds it; else a
    // second name or a copy beside the file, or bytes in memory, which use up *memoryLeft
    // (*memoryLeft must last until replace); for a write in place a flushed copy beside the file
    // or in the user's state folder. False, with the result Unchanged, when it cannot be held:
    // then the file is not touched.
    bool keep(qint64 *memoryLeft);
    // 5. Puts the new content in place and checks what reached the disk. False when the file
    // does not hold it; result() says what it holds.
    bool replace();
    // 6. Makes the replacement's name durable: the folder is flushed, once for all writes given.
    static void syncFolders(const std::vector<UserFileWrite *> &writes);
    // Undoes a replacement that was good, for the failure of another file of the same write.
    void undo(const QString &reason);
    // 7. The replacement stays: the earlier content held for it goes, and so do the earlier
    // copies that writes of the same file killed before their end left unnamed.
    void release();

    const Result &result() const { return m_result; }
    // The file written, links followed.
    const QString &target() const { return m_target; }
    // Whether the file is written in place (known once staged).
    bool inPlace() const { return m_inPlace; }

    // Why the file that path names cannot be replaced by this user at all; empty when nothing
    // stands in the way.
    static QString refusal(const QString &path);

private:
    // Swap: nothing yet, the replacement swaps the names; after it the side name holds the
    // earlier content, as a Link's does.
    enum class Held { Nothing, Swap, Link, Bytes, Copy, Backup };

    void fail(Result::Kind kind, const QString &reason);
    bool begin(const QByteArray &bytes);
    bool finishStaging();
    bool keepBackup();
    bool keepBeside(qint64 *memoryLeft);
    // Whether the staged file's volume swaps names; a write of many files finds out on its
    // first file, before any file is replaced.
    bool swapsNames();
    bool replaceInPlace();
    bool finishReplace(bool good, const QString &reason);
    // opened: whether the put-back wrote into the file at all.
    bool putBackInPlace(bool *opened);
    // newIsWhole: whether the file in place holds the new content whole.
    void putBack(const QString &reason, bool newIsWhole);
    // Gives the kept side file a name the program never removes; the name it has then.
    QString nameAsCopy(const QString &side);
    void dropStaged();
    // Removes a side file this write made; one that stays is named in the result.
    void removeSide(const QString &name);
    SideFileSweep &sweep();
    // Names the copies that writes in place of this file, killed before their end, left.
    void findBackups();

    QString m_path;
    QString m_target;
    Options m_options;
    std::unique_ptr<SideFileSweep> m_ownSweep;
    Result m_result;
    QStringList m_backupsFound;
    QStringList m_leftOver;
    QByteArray m_bytes;       // the new content, shared with the caller
    qint64 m_newSize = 0;
    QString m_staged;         // the new content beside the target
    std::unique_ptr<UserFilePlatform::Descriptor> m_staging; // open while staged in pieces
    qint64 m_stagedSoFar = 0;
    // Staged a piece at a time: the bytes are in m_bytes only for a write in place.
    bool m_streamed = false;
    bool m_streamFailed = false;
    qint64 m_writtenOutAt = 0;
    std::unique_ptr<UserFileWriteDigest> m_hash;
    QByteArray m_digest;
    bool m_begun = false;
    bool m_flushed = false;
    bool m_checked = false;
    bool m_inPlace = false;
    bool m_hadEarlier = false;
    bool m_replaced = false;
    Held m_held = Held::Nothing;
    QString m_side;           // Link, Copy, Backup: the second name
    QByteArray m_earlier;     // Bytes: the earlier content
    UserFilePlatform::Attributes m_earlierAttributes; // Bytes: the earlier extended attributes
    qint64 *m_memoryLeft = nullptr; // Swap: what keepBeside may use where the swap fails
    UserFilePlatform::State m_earlierState;
    UserFilePlatform::State m_stagedState;   // the staged file once it is written
    unsigned long long m_device = 0; // the file renamed into place
    unsigned long long m_inode = 0;
};

#endif
