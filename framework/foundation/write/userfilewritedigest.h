#ifndef USERFILEWRITEDIGEST_H
#define USERFILEWRITEDIGEST_H

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

struct XXH3_state_s;

// The digest a written file's read-back is compared with where the bytes are not kept whole:
// 128 bits of XXH3, which tells the bytes read back from those written where they differ (a byte,
// a piece, the length) at a small fraction of a cryptographic digest's cost. The read-back comes
// from what the kernel holds of the file after the flush, so it finds what the file system or a
// short write changed, not what the device may change later. It is no defence against someone
// who chooses the bytes, and needs none: the bytes compared are the program's own.
class UserFileWriteDigest
{
public:
    UserFileWriteDigest();
    ~UserFileWriteDigest();
    UserFileWriteDigest(const UserFileWriteDigest &) = delete;
    UserFileWriteDigest &operator=(const UserFileWriteDigest &) = delete;

    void add(QByteArrayView piece);
    // The digest of everything added, 16 bytes.
    QByteArray result() const;

    // The digest of bytes, in one call.
    static QByteArray of(QByteArrayView bytes);

private:
    struct Free
    {
        void operator()(XXH3_state_s *state) const;
    };
    std::unique_ptr<XXH3_state_s, Free> m_state;
};

#endif
