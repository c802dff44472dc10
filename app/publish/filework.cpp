#include "filework.h"

#include <limits>

namespace {

// A job may wait on a volume for as long as it stops answering: no job queues behind another.
class FilePool : public QThreadPool
{
public:
    FilePool() { setMaxThreadCount(std::numeric_limits<int>::max()); }
};

} // namespace

QThreadPool &FileWork::pool()
{
    // Goes at the process's end, once it has been joined.
    static FilePool files;
    return files;
}

int FileWork::running()
{
    return pool().activeThreadCount();
}

void FileWork::waitForDone()
{
    pool().waitForDone();
}
