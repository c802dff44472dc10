// The checks and copies of the write road: each reads and writes through descriptors, and makes
// its files under a folder held open.
#include "userfilecopies.h"

#include "glogstream.h"
#include "userfilewrite.h"
#include "userfilewritedigest.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <limits>

namespace Platform = UserFilePlatform;
using Platform::Descriptor;

namespace {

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
        *reason = UserFileCopies::lostText();
        return false;
    }
    return true;
}

} // namespace

namespace UserFileCopies {


QString lostText()
{
    return UserFileWrite::tr("not every byte reached the file");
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

void removeMade(const Descriptor &folder, const QString &path, const Platform::State &made, QStringList *leftOver)
{
    QString reason;
    if (Platform::removeIn(folder, nameOf(path), made, &reason))
        return;
    G_WARN("UserFileWrite") << "the write made" << path << "and could not remove it:" << reason;
    if (leftOver && !leftOver->contains(path))
        leftOver->append(path);
}

// A new side file of target of that kind in folder (named as inside inFolder, the target's own
// when empty); *code gets the system's error number.
Descriptor createSide(const Descriptor &folder, const QString &inFolder, const QString &target, SideFiles::Kind kind,
                      QString *path, QString *reason, bool withDefaults, int *code)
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
        *reason = Platform::errorText(EEXIST);
    return file;
}

// Copies the length bytes of from (read through reader, a descriptor of its own) that start at at
// to the same place in to; false, with the reason, when not all of them arrived.
bool copyRange(const Descriptor &reader, const Descriptor &to, qint64 at, qint64 length, QString *reason)
{
    QString notWritten;
    const auto put = [&to, &notWritten](QByteArrayView piece, qint64 pieceAt) {
        return Platform::writeAll(to, piece.data(), piece.size(), &notWritten, pieceAt);
    };
    const qint64 copied = Platform::readPieces(reader, length, put, reason, at);
    if (copied == Platform::readRefused)
        *reason = notWritten;
    if (copied < 0)
        return false;
    if (copied != length) {
        *reason = lostText();
        return false;
    }
    return true;
}

// Copies from, of that size, into to from its start, piece by piece, over what to held without
// cutting it; false, with the reason, when not all of it arrived.
bool copyInto(const Descriptor &fromWritten, const Descriptor &to, qint64 size, QString *reason)
{
    const Descriptor from = readerOf(fromWritten, reason);
    if (!from.isOpen())
        return false;
    // One byte past the size tells a longer file at once.
    QString longer;
    if (!copyRange(from, to, 0, size, reason))
        return false;
    const auto none = [](QByteArrayView, qint64) { return false; };
    if (Platform::readPieces(from, 1, none, &longer, size) != 0) {
        *reason = longer.isEmpty() ? lostText() : longer;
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
// in *made.
QString copyBeside(const Descriptor &source, const Descriptor &folder, const QString &inFolder, const QString &target,
                   SideFiles::Kind kind, const Platform::State &earlier, QString *reason, QStringList *leftOver,
                   Descriptor *made, bool durable)
{
    QString name;
    // A durable copy is written under a staged name first, so that a copy cut by a kill never
    // bears the name of one that holds the earlier content.
    Descriptor file = createSide(folder, inFolder, target, durable ? SideFiles::Kind::Staged : kind, &name, reason);
    if (!file.isOpen())
        return QString();
    if (!fillSide(source, file, folder, inFolder, target, kind, earlier, &name, reason, durable)) {
        removeMade(folder, name, &file, leftOver);
        return QString();
    }
    *made = std::move(file);
    return name;
}

bool fillSide(const Descriptor &source, const Descriptor &file, const Descriptor &folder, const QString &inFolder,
              const QString &target, SideFiles::Kind kind, const Platform::State &earlier, QString *path,
              QString *reason, bool durable)
{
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
    if (!good || !durable)
        return good;
    const QString staged = *path;
    QString named;
    const int answer = withFreshName(target, kind, inFolder, &named, [&](const QString &fresh) {
        bool clash = false;
        if (Platform::renameIn(folder, nameOf(staged), fresh, reason, &clash))
            return 0;
        return clash ? EEXIST : EIO;
    });
    if (answer != 0)
        return false;
    *path = named;
    return Platform::syncFolder(folder, reason);
}

bool writeOver(const Descriptor &file, qint64 held, const Descriptor *from, const QByteArray *bytes, qint64 size,
               bool *changed, QString *reason)
{
    *changed = false;
    // The bytes [at, at + length) of the new content go to the same place in the file.
    const auto put = [&](qint64 at, qint64 length) {
        if (length <= 0)
            return true;
        if (bytes)
            return Platform::writeAll(file, bytes->constData() + at, length, reason, at);
        const Descriptor reader = readerOf(*from, reason);
        return reader.isOpen() && copyRange(reader, file, at, length, reason);
    };
    // A volume through FUSE (vfat) may refuse to grow a file from its end, and to set any size
    // but a smaller one, yet take the whole new content written from the start.
    bool fromStart = false;
    if (size > held) {
        if (!Platform::reserveRoom(file, size, reason))
            return false;
        if (!put(held, size - held)) {
            // What went past the earlier bytes goes again; a size already right is not cut (a
            // full vfat root folder refuses even that).
            const bool grew = Platform::stateOf(file).size != held;
            QString notCut;
            *changed = grew && !Platform::cutTo(file, held, &notCut);
            fromStart = !grew && *reason == Platform::errorText(EPERM);
            if (!fromStart)
                return false;
        }
    }
    *changed = true;
    if (!put(0, fromStart ? size : std::min(held, size)))
        return false;
    if (size < held && !Platform::cutTo(file, size, reason))
        return false;
    return Platform::syncData(file, reason)
            && (bytes ? holds(readerOf(file, reason), *bytes, reason) : sameContent(file, *from, reason));
}

} // namespace UserFileCopies
