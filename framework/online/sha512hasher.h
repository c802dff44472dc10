#ifndef SHA512HASHER_H
#define SHA512HASHER_H

#include <cstddef>
#include <cstdint>

// SHA-512 (FIPS 180-4) for the download signature check, without allocation: the whole state
// lives in the object. Every operation returns 0 on success and 1 on a missing buffer or a
// corrupted state.
class Sha512Hasher
{
public:
    int start();
    int add(const unsigned char *data, size_t count);
    int finish(unsigned char *digest);

private:
    void compress(const unsigned char *block);

    uint64_t m_length = 0; // message bits so far
    uint64_t m_state[8] = {};
    uint64_t m_buffered = 0;
    unsigned char m_buffer[128] = {};
};

int computeSha512(const unsigned char *data, size_t count, unsigned char *digest);

#endif
