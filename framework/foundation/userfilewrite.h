#ifndef USERFILEWRITE_H
#define USERFILEWRITE_H

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <functional>

class SideFileSweep;

// How UserFileWrite writes one file.
struct UserFileWriteOptions
{
    // Tells whether bytes read back from the written file are what it should hold; empty when
    // they are, otherwise the reason for the user.
    using Check = std::function<QString(const QByteArray &readBack)>;

    // A writable file in a folder that takes no new file is written in place.
    bool inPlaceAllowed = false;
    // Besides being the bytes written, what the file must hold.
    Check check;
    // Sweeps the leftovers of writers that are gone from the file's folder before the first
    // file is written into it; a write of many files shares one, so that each folder is looked at
    // once. Without one, the write sweeps the folder itself.
    SideFileSweep *sweep = nullptr;
};

// The one road by which a file of the user's gets new content: at every moment the file holds its
// earlier or its new content whole, or a copy beside it, named in the result, holds the earlier
// content. One object serves one write of one file and belongs to its caller; a write of many
// files runs the steps for each, so that it can undo the ones replaced before one that fails.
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

        bool isNew() const { return kind == Kind::New; }
        // "Failed to write <path>: <reason>", followed, where the earlier content is not back,
        // by a line that says what the file holds and where its earlier content is.
        QString failureText(const QString &path) const;
        // The line for a file that was replaced and could not be put back; empty otherwise.
        QString notPutBackText(const QString &path) const;
    };

    explicit UserFileWrite(const QString &path, Options options = {});
    ~UserFileWrite();
    UserFileWrite(const UserFileWrite &) = delete;
    UserFileWrite &operator=(const UserFileWrite &) = delete;

    // Writes, keeps, replaces and releases in one go.
    static Result write(const QString &path, const QByteArray &bytes, Options options = {});

    // 1. Writes bytes beside the file and reads them back. False, with the result Unchanged,
    // when they cannot be had whole.
    bool stage(const QByteArray &bytes);
    // 2. Holds the earlier content whole; bytes held in memory use up *memoryLeft. False, with
    // the result Unchanged, when it cannot be held: then the file is not touched.
    bool keep(qint64 *memoryLeft);
    // 3. Puts the new content in place and checks what reached the disk. False when the file
    // does not hold it; result() says what it holds.
    bool replace();
    // Undoes a replacement that was good, for the failure of another file of the same write.
    void undo(const QString &reason);
    // The replacement stays: the earlier content held for it goes.
    void release();

    const Result &result() const { return m_result; }
    // The file written, links followed.
    const QString &target() const { return m_target; }

    // Why the file that path names cannot be replaced by this user at all; empty when nothing
    // stands in the way.
    static QString refusal(const QString &path);

private:
    enum class Held { Nothing, Link, Bytes, Copy };

    void fail(Result::Kind kind, const QString &reason);
    bool replaceInPlace();
    bool finishReplace(bool good, const QString &reason);
    // opened: whether the put-back wrote into the file at all.
    bool putBackInPlace(bool *opened);
    // newIsWhole: whether the file in place holds the new content whole.
    void putBack(const QString &reason, bool newIsWhole);
    // Gives the kept side file a name the program never removes; the name it has then.
    QString nameAsCopy(const QString &side);
    void dropStaged();

    QString m_path;
    QString m_target;
    Options m_options;
    Result m_result;
    QByteArray m_bytes;       // in place: the new content until it is written
    qint64 m_newSize = 0;
    QString m_staged;         // the new content beside the target
    bool m_inPlace = false;
    bool m_hadEarlier = false;
    bool m_replaced = false;
    Held m_held = Held::Nothing;
    QString m_side;           // Link, Copy: the second name
    QByteArray m_earlier;     // Bytes: the earlier content
    qint64 m_earlierSize = 0;
    unsigned m_mode = 0;      // the earlier file's permission bits
    unsigned long long m_device = 0; // the file renamed into place
    unsigned long long m_inode = 0;
};

#endif
