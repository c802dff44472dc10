#ifndef USERFILECOPIES_H
#define USERFILECOPIES_H

// The checks and copies of the write road of a user's file (UserFileWrite): fresh side names,
// side files made under a held folder, copies from one descriptor into another, and read-backs
// through descriptors of their own. Every failure gives the system's words in *reason.

#include "sidefiles.h"
#include "userfileplatform.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace UserFileCopies {

using UserFilePlatform::Descriptor;

// The reason of a file that does not hold what was written.
QString lostText();
// The file name of a path.
QString nameOf(const QString &path);
// The one name loop: fresh side names of that kind for target (inside folder, the target's own
// when empty) go to take until it answers other than EEXIST; that answer (0 where it took one),
// with the name in *path.
int withFreshName(const QString &target, SideFiles::Kind kind, const QString &folder, QString *path,
                  const std::function<int(const QString &name)> &take);
// A descriptor to read back a file written through written: one of its own.
Descriptor readerOf(const Descriptor &written, QString *reason);
// Whether file, read from its start, holds exactly bytes; or size bytes whose digest is digest.
bool holds(const Descriptor &file, const QByteArray &bytes, QString *reason);
bool holdsDigest(const Descriptor &file, qint64 size, const QByteArray &digest, QString *reason);
// Whether two files hold the same bytes, each read from its start through a descriptor of its
// own.
bool sameContent(const Descriptor &oneWritten, const Descriptor &otherWritten, QString *reason);
// Removes a side file this write made from folder, while its name still names made where given;
// one that stays is named in the log and in *leftOver.
void removeMade(const Descriptor &folder, const QString &path, const Descriptor *made, QStringList *leftOver);
// The same for a file made as it was then (made not existing: whatever the name holds).
void removeMade(const Descriptor &folder, const QString &path, const UserFilePlatform::State &made,
                QStringList *leftOver);
// A new side file of target of that kind in folder (named as inside inFolder, the target's own
// when empty); *code gets the system's error number.
Descriptor createSide(const Descriptor &folder, const QString &inFolder, const QString &target, SideFiles::Kind kind,
                      QString *path, QString *reason, bool withDefaults = false, int *code = nullptr);
// Copies from, of that size, into to from its start, piece by piece, over what to held without
// cutting it; false, with the reason, when not all of it arrived.
bool copyInto(const Descriptor &fromWritten, const Descriptor &to, qint64 size, QString *reason);
// Writes bytes into a new side file of target in folder, syncs it and reads it back; its name,
// or empty with the reason, and the file in *made. A staged file, which is to become the file,
// gets the whole identity of earlier (its attributes as given); a copy no more readers than
// earlier had.
QString writeSideFile(const Descriptor &folder, const QString &target, SideFiles::Kind kind, const QByteArray &bytes,
                      const UserFilePlatform::State &earlier, const UserFilePlatform::Attributes *attributes,
                      QString *reason, QStringList *leftOver, Descriptor *made);
// Copies source (the file or a copy of it, in that state) into a new side file of target in
// folder (named as inside inFolder where given); its name, or empty with the reason, and the copy
// in *made. The copy gets the earlier file's identity where it is to come back by a rename
// (Kept), else no more readers than it has. durable: flushed, read back, and named durably, as
// what a kill may leave as the only earlier content.
QString copyBeside(const Descriptor &source, const Descriptor &folder, const QString &inFolder, const QString &target,
                   SideFiles::Kind kind, const UserFilePlatform::State &earlier, QString *reason, QStringList *leftOver,
                   Descriptor *made, bool durable = false);
// Fills file, a new side file of target in folder under *path (named as inside inFolder where
// given), with what source (the file or a copy of it, in that state) holds, as copyBeside does; a
// durable copy then gets its name of that kind. False, with the reason, where it could not.
bool fillSide(const Descriptor &source, const Descriptor &file, const Descriptor &folder, const QString &inFolder,
              const QString &target, SideFiles::Kind kind, const UserFilePlatform::State &earlier, QString *path,
              QString *reason, bool durable);
// Writes size bytes (from from, or bytes where from is null) over file, which holds held bytes,
// never leaving it cut where it could stay whole: the new size is taken before its first held
// bytes change (what lies past them is written first, and cut again where that fails), the rest
// goes over them, and only a file that was longer is cut, to size. Then it is flushed and must
// read back as what it was given. *changed: whether its first held bytes or its size changed.
bool writeOver(const Descriptor &file, qint64 held, const Descriptor *from, const QByteArray *bytes, qint64 size,
               bool *changed, QString *reason);

} // namespace UserFileCopies

#endif
