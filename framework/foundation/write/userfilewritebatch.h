#ifndef USERFILEWRITEBATCH_H
#define USERFILEWRITEBATCH_H

#include "userfilewrite.h"

#include <vector>

// Commits the writes of many files as one: their staged files are flushed together (one sync
// of a volume that holds many), each is read back, the earlier content of every file is held
// before the first one is replaced, the files are replaced in the order added, those replaced
// before one that fails get their earlier content back, and the folders are flushed once. The
// writes belong to the caller and must outlive the batch; the batch belongs to the caller too.
class UserFileWriteBatch
{
public:
    // Where the commit stopped: the write that failed and the step it failed in.
    enum class Step { None, Check, Keep, Replace };

    // memoryBound: how much earlier content the writes may hold in memory together.
    explicit UserFileWriteBatch(qint64 memoryBound = UserFileWrite::bytesBound);

    // The new content of write is whole: its staged file is ended (and closed) now, and it is
    // committed with the others, after those added before. False, with its result, when it
    // could not be ended; it stays in the batch, whose commit then fails on it.
    bool add(UserFileWrite &write);
    // Takes write out of the batch again, before the commit.
    void remove(const UserFileWrite &write);

    // True once every file holds its new content. Otherwise failed() names the write that
    // failed, whose result says why; where it failed while replacing, those replaced before it
    // are undone and their results say what they hold; what every write made is removed.
    bool commit();
    // After a failed commit: its index in the order added, or -1.
    int failed() const { return m_failed; }
    Step failedStep() const { return m_failedStep; }

private:
    bool stop(size_t index, Step step);

    std::vector<UserFileWrite *> m_writes;
    qint64 m_memoryLeft;
    int m_failed = -1;
    Step m_failedStep = Step::None;
};

#endif
