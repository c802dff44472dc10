// A commit of the writes of many files as one, through the steps each write offers.
#include "userfilewritebatch.h"

#include "filetools.h"

#include <algorithm>

UserFileWriteBatch::UserFileWriteBatch(qint64 memoryBound)
    : m_memoryLeft(memoryBound)
{
}

bool UserFileWriteBatch::add(UserFileWrite &write)
{
    m_writes.push_back(&write);
    return write.endWriting();
}

void UserFileWriteBatch::remove(const UserFileWrite &write)
{
    m_writes.erase(std::remove(m_writes.begin(), m_writes.end(), &write), m_writes.end());
}

bool UserFileWriteBatch::stop(size_t index, Step step)
{
    m_failed = int(index);
    m_failedStep = step;
    for (UserFileWrite *write : m_writes)
        write->release();
    return false;
}

// A file whose earlier content cannot be held refuses the whole commit while nothing is
// replaced. A write in place holds its file only while it replaces it, so that the commit holds
// no descriptor per file, whatever the number of files.
bool UserFileWriteBatch::commit()
{
    for (size_t i = 0; i < m_writes.size(); ++i) {
        if (!m_writes[i]->endWriting())
            return stop(i, Step::Check);
    }
    UserFileWrite::flushTogether(m_writes);
    for (UserFileWrite *write : m_writes)
        write->flush();
    for (size_t i = 0; i < m_writes.size(); ++i) {
        if (!m_writes[i]->check())
            return stop(i, Step::Check);
    }
    for (size_t i = 0; i < m_writes.size(); ++i) {
        if (!m_writes[i]->keep(&m_memoryLeft))
            return stop(i, Step::Keep);
    }
    for (size_t i = 0; i < m_writes.size(); ++i) {
        UserFileWrite &write = *m_writes[i];
        if (write.replace())
            continue;
        const QString reason = FileTools::writeFailureText(write.target(), write.result().reason);
        for (size_t j = i; j-- > 0;)
            m_writes[j]->undo(reason);
        return stop(i, Step::Replace);
    }
    UserFileWrite::syncFolders(m_writes);
    for (UserFileWrite *write : m_writes)
        write->release();
    return true;
}
