// The digest that a streamed write's read-back is compared with.
#include "userfilewritedigest.h"

#include <new>

#include <xxhash.h>

namespace {

// The canonical form has one byte order on every machine, so digests compare as plain byte arrays.
QByteArray canonical(XXH128_hash_t hash)
{
    XXH128_canonical_t bytes;
    XXH128_canonicalFromHash(&bytes, hash);
    return QByteArray(reinterpret_cast<const char *>(bytes.digest), int(sizeof bytes.digest));
}

} // namespace

void UserFileWriteDigest::Free::operator()(XXH3_state_s *state) const
{
    XXH3_freeState(state);
}

UserFileWriteDigest::UserFileWriteDigest()
    : m_state(XXH3_createState())
{
    // A null state means the allocation failed. Throwing here lets add() and result() use the
    // state unchecked.
    if (!m_state)
        throw std::bad_alloc();
    XXH3_128bits_reset(m_state.get());
}

UserFileWriteDigest::~UserFileWriteDigest() = default;

void UserFileWriteDigest::add(QByteArrayView piece)
{
    XXH3_128bits_update(m_state.get(), piece.data(), size_t(piece.size()));
}

// Taking the digest leaves the state as it was, so more pieces may be added afterwards.
QByteArray UserFileWriteDigest::result() const
{
    return canonical(XXH3_128bits_digest(m_state.get()));
}

QByteArray UserFileWriteDigest::of(QByteArrayView bytes)
{
    // Equals result() for the same bytes, however they were split into pieces.
    return canonical(XXH3_128bits(bytes.data(), size_t(bytes.size())));
}
