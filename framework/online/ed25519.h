#ifndef ED25519_H
#define ED25519_H

#include "sha512hasher.h"

#include <cstddef>

// Ed25519 signatures (RFC 8032, pure variant with SHA-512) on fixed-size byte buffers: seeds of
// 32 bytes, public keys of 32, expanded private keys of 64 (the clamped scalar, then the nonce
// prefix) and signatures of 64. Nothing allocates or throws; the callers guarantee the sizes.
// Work on secret data runs without secret-dependent branches or table addresses; verification
// handles public data only.

// Fills the seed from the operating system's random source; 0 on success, 1 on failure.
int generateEd25519Seed(unsigned char *seed);
void deriveEd25519KeyPair(unsigned char *publicKey, unsigned char *privateKey, const unsigned char *seed);
void signEd25519(unsigned char *signature, const unsigned char *message, size_t count,
                 const unsigned char *publicKey, const unsigned char *privateKey);
// 1 for a valid signature, 0 otherwise. S must be below 2^253 but is not compared with the
// group order, and the key's y coordinate is taken modulo the prime.
int verifyEd25519(const unsigned char *signature, const unsigned char *message, size_t count,
                  const unsigned char *publicKey);
// verifyEd25519 over a message that arrives in pieces: the hash of R and the key comes before
// the message's, so the message itself never needs to be held. start, any number of add, then
// finish for the same answer verifyEd25519 gives.
class Ed25519Verifier
{
public:
    void start(const unsigned char *signature, const unsigned char *publicKey);
    void add(const unsigned char *message, size_t count);
    int finish();

private:
    unsigned char m_signature[64] = {};
    unsigned char m_publicKey[32] = {};
    Sha512Hasher m_hasher;
};

// 1 when the 32-byte arrays are equal; always reads all 32 bytes.
int constantTimeEqual32(const unsigned char *a, const unsigned char *b);

#endif
