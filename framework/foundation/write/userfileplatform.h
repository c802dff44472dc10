#ifndef USERFILEPLATFORM_H
#define USERFILEPLATFORM_H

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringList>
#include <QString>

#include <functional>
#include <utility>

// What the one write road of a user's file (UserFileWrite) asks of the system, in one place: a
// port to another system replaces userfileplatform_posix.cpp. Every failure gives the system's
// words in *reason.
namespace UserFilePlatform {

// An open file, closed when it goes.
class Descriptor
{
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor();
    Descriptor(Descriptor &&other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Descriptor &operator=(Descriptor &&other) noexcept;
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // Closes it now; false, with the reason, where the system reports a failure at the close.
    bool close(QString *reason);

private:
    int m_fd = -1;
};

// What the system says of a file, links followed.
struct State
{
    bool exists = false;
    bool regular = false;
    bool folder = false;
    bool link = false; // a symbolic link, where no link was followed
    qint64 size = 0;
    unsigned mode = 0; // permission bits
    unsigned owner = 0;
    unsigned group = 0;
    qint64 links = 0;
    unsigned long long device = 0;
    unsigned long long inode = 0;

    bool sameFile(const State &other) const { return exists && other.exists && device == other.device && inode == other.inode; }
    // The same file, still of the same owner: a name that another user emptied and filled again
    // with a file of hers is told apart even where the volume gave hers the same number.
    bool sameFileOfOwner(const State &other) const { return sameFile(other) && owner == other.owner; }
};

State stateOf(const QString &path, QString *reason = nullptr);
State stateOf(const Descriptor &file);
// What path names itself, no link followed.
State stateOfName(const QString &path);
// The user this process writes as.
unsigned thisUser();
// This process's number, looked up once for the many names it is part of; a child forked from
// this process looks again.
qint64 processId();
// Whether a process of that number exists (a zombie not yet reaped too).
bool processExists(qint64 pid);

// A new file that no other name had (nullptr clash unless the name is taken), readable and
// writable by its owner only: it takes no entry of the folder's default access list.
Descriptor createNew(const QString &path, QString *reason, bool *clash = nullptr);
// A new file that gets the permissions the system gives a new file (the file mask, the folder's
// default access list).
Descriptor createNewWithDefaults(const QString &path, QString *reason, bool *clash = nullptr);
Descriptor openForReading(const QString &path, QString *reason);
// An existing file, neither cut nor made.
Descriptor openForWriting(const QString &path, QString *reason);

// A folder held open from its check to the end of a write: the write's own files are made,
// opened, renamed and removed by their names under it, so that no path is looked up again.
Descriptor openFolder(const QString &path, QString *reason);
// Whether no other user may add, rename or remove names in the folder: it is this user's and
// writable by no one else, or it is this user's and sticky.
bool folderIsOwnAlone(const Descriptor &folder);
// What name in folder is, no link followed.
State stateIn(const Descriptor &folder, const QString &name);
// The same, and for a symbolic link what it names, read through the link itself, so that who made
// it and where it points come from the one link.
State nameIn(const Descriptor &folder, const QString &name, QString *linkTarget);
// Whether this user follows link, a symbolic link that folder holds: where the folder is this
// user's alone any link is, elsewhere only one that this user or the folder's owner made (the
// system's rule for sticky folders, for every folder that others may change).
bool mayFollowLink(const State &folder, const State &link);
// Why the link at path, which user owner made, is not followed.
QString linkRefusal(const QString &path, unsigned owner);
// The folder at path (made absolute against the current folder), reached one name at a time from
// the root without the system following any link: each link on the way is read through itself and
// followed only where mayFollowLink allows it. Not open, with the reason (naming a link that is
// not followed), otherwise. *physical: the folder's path with its links resolved; *state: what it
// is.
Descriptor walkToFolder(const QString &path, QString *physical, State *state, QString *reason);
// Takes the lock that writes in place of one file share, on the open file (an open description of
// its own: no other descriptor of this process shares it), waiting up to waitMs for another
// writer's. False, with the reason, where it could not be had.
bool lockForWriting(const Descriptor &file, int waitMs, QString *reason);
// Reserves room for a file of size bytes without changing what it holds or its size, where the
// volume can; false, with the reason, only where the volume has no room (a volume that reserves
// nothing answers true).
bool reserveRoom(const Descriptor &file, qint64 size, QString *reason);
// The names folder holds, in no order; empty where it cannot be listed.
QStringList namesOf(const Descriptor &folder);
// A new file name in folder, open for reading and writing, never through a link; *code gets
// the system's error number (EEXIST where the name is taken). Its owner's alone unless
// withDefaults (the file mask and the folder's default access list, for a file that is to become
// a new file of the user's).
Descriptor createIn(const Descriptor &folder, const QString &name, QString *reason, int *code = nullptr,
                    bool withDefaults = false);
// The file name in folder, opened once, no link followed, a regular file; *state: what it is, from
// the descriptor. writing: for reading and writing.
Descriptor openRegular(const Descriptor &folder, const QString &name, bool writing, State *state, QString *reason);
// The same, and only while it is still the file checked: the same volume and inode of the same
// owner.
Descriptor openChecked(const Descriptor &folder, const QString &name, const State &checked, bool writing,
                       QString *reason);
// The file open again for reading, through a description of its own that shares nothing with the
// one it was written through (no position, no state a volume keeps per open file), without
// looking up any name; the file itself where the system cannot.
Descriptor reopenForReading(const Descriptor &file, QString *reason);
// Gives the file from in folder the name to, never over a name that is taken (clash set then).
bool renameIn(const Descriptor &folder, const QString &from, const QString &to, QString *reason, bool *clash);
// The file from in one folder under the name to in another, replacing what to named.
bool renameBetween(const Descriptor &fromFolder, const QString &from, const Descriptor &toFolder, const QString &to,
                   QString *reason);
// Swaps the files two names in folder name, in one step; unsupported set where the volume
// swaps no names.
bool exchangeIn(const Descriptor &folder, const QString &one, const QString &other, QString *reason,
                bool *unsupported);
// A second name to in folder for the file from there.
bool linkIn(const Descriptor &folder, const QString &from, const QString &to, QString *reason, bool *clash);
// Removes name from folder while it still names the file made (a name swapped meanwhile
// stays); true also where nothing has the name.
bool removeIn(const Descriptor &folder, const QString &name, const Descriptor &made, QString *reason);
// Removes name from folder, no link followed; true also where nothing has the name.
bool removeIn(const Descriptor &folder, const QString &name, QString *reason);
// Removes name from folder while it still names the file made, as it was found (a name swapped
// meanwhile stays); true also where nothing has the name.
bool removeIn(const Descriptor &folder, const QString &name, const State &made, QString *reason);
// Makes the names a held folder holds durable.
bool syncFolder(const Descriptor &folder, QString *reason);
// The room left for this process on the volume of a held folder, or -1 when unknown.
qint64 roomIn(const Descriptor &folder);
// Whether a write failed for want of room (a full volume or quota).
bool isOutOfRoom(const QString &reason);
// Whether a new name in folder failed with code because the folder takes no more names
// although its volume has room (a vfat root folder holds a fixed number of entries).
bool takesNoMoreNames(const Descriptor &folder, int code);

// All size bytes, at offset where it is not negative.
bool writeAll(const Descriptor &file, const char *data, qint64 size, QString *reason, qint64 offset = -1);
// Up to size bytes; 0 at the end.
qint64 read(const Descriptor &file, char *data, qint64 size, QString *reason);
// Takes a piece read and where in the file it starts; false refuses it and ends the reading.
using PieceTaker = std::function<bool(QByteArrayView piece, qint64 at)>;
constexpr qint64 readRefused = -2;
// The one read loop of every read-back and copy: reads file from where it stands, in pieces, up
// to bound bytes, and hands each piece to take. The bytes read; readRefused where take refused a
// piece, -1 with the system's reason where a read failed.
// from: where in the file to start, without moving the descriptor's position (each piece is
// then given with where it is in the file); -1 from where it stands.
qint64 readPieces(const Descriptor &file, qint64 bound, const PieceTaker &take, QString *reason, qint64 from = -1);
// The whole content of the file at path, read through a descriptor of its own; expectedSize,
// when known, bounds what is read to one byte past it.
bool readWhole(const QString &path, QByteArray *bytes, QString *reason, qint64 expectedSize = -1);
// The same through a descriptor already open, from its start.
bool readWhole(const Descriptor &file, QByteArray *bytes, QString *reason, qint64 expectedSize = -1);
bool cutTo(const Descriptor &file, qint64 size, QString *reason);
// Starts writing out what the file holds, without waiting.
void startWriteOut(const Descriptor &file);
// Waits until the file's content reached the disk; a file that cannot be synced has nothing to
// wait for.
bool syncData(const Descriptor &file, QString *reason);
// Waits until every file of the volume that holds path reached the disk. False, without a
// reason, where the volume cannot be synced as a whole and each file must be synced.
bool syncVolume(const Descriptor &folder, QString *reason);
// Makes the names a folder holds durable.
bool syncFolder(const QString &folder, QString *reason);

// The extended attributes of a file, access lists among them: each name with its value.
using Attributes = QList<std::pair<QByteArray, QByteArray>>;
bool attributesOf(const QString &path, Attributes *attributes, QString *reason);
bool attributesOf(const Descriptor &file, Attributes *attributes, QString *reason);

enum class Identity {
    Given,     // owner, group, permissions and every extended attribute of the earlier file
    CannotGive // an owner, group or attribute this process may not give: the reason says which
};
// Gives the file the identity of the file earlier (its state as given): owner and group first
// (they clear set-id bits), then its access list (or none), then the permissions, then the other
// extended attributes; the file's own attributes that the earlier file lacks go. A volume that
// keeps no such thing is no failure. Without an earlier path only owner, group and permissions
// are given. own: the file's state where the caller holds it.
Identity giveIdentity(const Descriptor &file, const QString &earlier, const State &earlierState, QString *reason,
                      const State *own = nullptr);
// The same with the earlier file's attributes as read before (none given: only owner, group and
// permissions).
Identity giveIdentity(const Descriptor &file, const Attributes *earlier, const State &earlierState, QString *reason,
                      const State *own = nullptr);
// Gives a copy of the earlier file's content, made by this process, at most the readers of the
// earlier file: its group where this process may give it, permission bits only (no set-id or
// sticky bit), the earlier access list exactly, and where the group cannot be given, group bits
// no more than others had. The copy stays its owner's alone where the earlier attributes are not
// known (nullptr) or cannot be given.
void giveCopyIdentity(const Descriptor &file, const Attributes *earlier, const State &earlierState);

bool rename(const QString &from, const QString &to, QString *reason);
// Swaps the files two names name, in one step; unsupported set where the volume swaps no names.
bool exchange(const QString &one, const QString &other, QString *reason, bool *unsupported);
// A second name; clash set when the name is taken, unsupported when the volume makes no second
// names.
bool link(const QString &from, const QString &to, QString *reason, bool *clash);
// True also where nothing has the name.
bool remove(const QString &path, QString *reason = nullptr);

// Whether this process may make and remove names in folder.
bool mayChangeFolder(const QString &folder);
bool mayChangeFolder(const Descriptor &folder);
// Why this process may not replace the file at path: a folder, no regular file, no right to
// write it or a sticky folder's rule; empty when nothing stands in the way or it does not exist.
// known: the file's state, where the caller has it.
QString refusal(const QString &path, const State *known = nullptr);
// The same for the file name in a held folder (in that state), what name is as given (no link
// followed).
QString refusalIn(const Descriptor &folder, const State &folderState, const QString &name, const State &file);
// How many descriptors this process may hold open, or -1 without a bound.
qint64 openFilesLimit();
// The largest file this process may write, or -1 without a bound.
qint64 fileSizeLimit();
// The room left for this process on the volume of folder, or -1 when unknown.
qint64 roomIn(const QString &folder);
// Where earlier content goes when it cannot stay beside its file: the user's own state folder.
QString keptFolder();
// keptFolder(), held open, where it and each folder on the way from the user's state folder to
// it are the user's own: no symbolic link, owned by this user, writable by no one else. make: the
// missing ones are made, mode 0700, and the program's own ones narrowed to it. Not open, with
// *refusal empty, where a folder is missing, else with the reason naming the folder.
Descriptor ownKeptFolder(bool make, QString *refusal);
// The folder name in the user's state folder ($XDG_STATE_HOME/ostrel/name, else
// ~/.local/state/ostrel/name), held open by the same rules as ownKeptFolder.
Descriptor ownStateFolder(const QString &name, bool make, QString *refusal);
// The system's words for an error number.
QString errorText(int code);

} // namespace UserFilePlatform

#endif
