/*
 * Signs and verifies Ed25519 on arithmetic built in layers: field elements of five limbs, curve
 * points of four such elements, and scalars modulo the group order in 64-bit words. A signature is
 * the encoded point R followed by the scalar S; signing and checking both hash R, the public key
 * and the message into the challenge that ties them together. Work on the private scalar and the
 * nonce goes through scalarMultiplyBase and reduceWords, which do not branch on their bits, while
 * checking uses the faster doubleScalarMultiply on public values. The curve constants are computed
 * once, on first use.
 */
#include "ed25519.h"

#include "sha512hasher.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <sys/random.h>

namespace {

using u64 = uint64_t;
using u128 = unsigned __int128;

// Field elements modulo p = 2^255 - 19 in five limbs of 51 bits. Every operation leaves its
// limbs below 2^52, which keeps the 128-bit products of a multiplication far from overflow.
struct Fe
{
    u64 v[5];
};

const u64 mask51 = (u64(1) << 51) - 1;

Fe feFromInt(u64 n)
{
    return Fe{{n, 0, 0, 0, 0}};
}

void feCarry(Fe &h)
{
    // The carry out of the top limb has weight 2^255, which is 19 modulo p, so it returns to limb
    // 0 times 19. That can push limb 0 past 51 bits again, hence the second pass.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 4; ++i) {
            h.v[i + 1] += h.v[i] >> 51;
            h.v[i] &= mask51;
        }
        h.v[0] += 19 * (h.v[4] >> 51);
        h.v[4] &= mask51;
    }
}

Fe feAdd(const Fe &f, const Fe &g)
{
    Fe h;
    for (int i = 0; i < 5; ++i)
        h.v[i] = f.v[i] + g.v[i];
    feCarry(h);
    return h;
}

Fe feSub(const Fe &f, const Fe &g)
{
    // Adding 4p keeps every limb positive for inputs below 2^53.
    static const u64 fourP[5] = {0x1FFFFFFFFFFFB4ULL, 0x1FFFFFFFFFFFFCULL, 0x1FFFFFFFFFFFFCULL,
                                 0x1FFFFFFFFFFFFCULL, 0x1FFFFFFFFFFFFCULL};
    Fe h;
    for (int i = 0; i < 5; ++i)
        h.v[i] = f.v[i] + fourP[i] - g.v[i];
    feCarry(h);
    return h;
}

Fe feNeg(const Fe &f)
{
    return feSub(feFromInt(0), f);
}

Fe feMul(const Fe &f, const Fe &g)
{
    const u64 f0 = f.v[0], f1 = f.v[1], f2 = f.v[2], f3 = f.v[3], f4 = f.v[4];
    const u64 g0 = g.v[0], g1 = g.v[1], g2 = g.v[2], g3 = g.v[3], g4 = g.v[4];
    const u64 g1_19 = 19 * g1, g2_19 = 19 * g2, g3_19 = 19 * g3, g4_19 = 19 * g4;
    // Limb i times limb j has weight 2^(51(i + j)); from i + j = 5 on that passes 2^255 and counts
    // 19 times at limb i + j - 5. So f1 * g4, of weight 2^255, lands in r0 as 19 * f1 * g4.
    u128 r0 = u128(f0) * g0 + u128(f1) * g4_19 + u128(f2) * g3_19 + u128(f3) * g2_19 + u128(f4) * g1_19;
    u128 r1 = u128(f0) * g1 + u128(f1) * g0 + u128(f2) * g4_19 + u128(f3) * g3_19 + u128(f4) * g2_19;
    u128 r2 = u128(f0) * g2 + u128(f1) * g1 + u128(f2) * g0 + u128(f3) * g4_19 + u128(f4) * g3_19;
    u128 r3 = u128(f0) * g3 + u128(f1) * g2 + u128(f2) * g1 + u128(f3) * g0 + u128(f4) * g4_19;
    u128 r4 = u128(f0) * g4 + u128(f1) * g3 + u128(f2) * g2 + u128(f3) * g1 + u128(f4) * g0;
    r1 += u64(r0 >> 51);
    r2 += u64(r1 >> 51);
    r3 += u64(r2 >> 51);
    r4 += u64(r3 >> 51);
    Fe h{{u64(r0) & mask51, u64(r1) & mask51, u64(r2) & mask51, u64(r3) & mask51, u64(r4) & mask51}};
    // r4 is the one sum whose products carry no factor of 19, so its carry stays below 2^56 and 19
    // times it still fits 64 bits.
    h.v[0] += 19 * u64(r4 >> 51);
    feCarry(h);
    return h;
}

Fe feSquare(const Fe &f)
{
    return feMul(f, f);
}

// f to the power of a public exponent given as 32 little-endian bytes.
Fe fePow(const Fe &f, const unsigned char *exponent)
{
    // Squares and multiplies from the top bit down: exponent 5, binary 101, goes through f and f^2
    // to f^4 * f. The branch follows the exponent's bits, so a secret must not be passed as one.
    Fe result = feFromInt(1);
    for (int bit = 255; bit >= 0; --bit) {
        result = feSquare(result);
        if ((exponent[bit >> 3] >> (bit & 7)) & 1)
            result = feMul(result, f);
    }
    return result;
}

// By Fermat's little theorem f^(p - 2) is 1/f. Zero has no inverse and comes out as zero.
Fe feInvert(const Fe &f)
{
    static const unsigned char pMinus2[32] = {
        0xeb, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
        0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f};
    return fePow(f, pMinus2);
}

// f^((p - 5) / 8) = f^(2^252 - 3), the core of the square root.
Fe fePow22523(const Fe &f)
{
    static const unsigned char exponent[32] = {
        0xfd, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
        0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x0f};
    return fePow(f, exponent);
}

u64 load64(const unsigned char *p)
{
    u64 value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

void store64(unsigned char *p, u64 value)
{
    for (int i = 0; i < 8; ++i) {
        p[i] = static_cast<unsigned char>(value);
        value >>= 8;
    }
}

// The low 255 bits of s; a value of p or more is used modulo p.
Fe feFromBytes(const unsigned char *s)
{
    Fe h;
    // Limb i starts at bit 51i: limb 1 at bit 51, which is bit 3 of byte 6, and limb 3 at bit 153,
    // which is bit 1 of byte 19. The last mask drops bit 255, where an encoded point keeps the
    // sign of x.
    h.v[0] = load64(s) & mask51;
    h.v[1] = (load64(s + 6) >> 3) & mask51;
    h.v[2] = (load64(s + 12) >> 6) & mask51;
    h.v[3] = (load64(s + 19) >> 1) & mask51;
    h.v[4] = (load64(s + 24) >> 12) & mask51;
    return h;
}

void feToBytes(unsigned char *s, const Fe &f)
{
    Fe t = f;
    feCarry(t);
    // t < 2^255 now; subtract p once when t >= p, found by the carry out of t + 19.
    u64 q = (t.v[0] + 19) >> 51;
    q = (t.v[1] + q) >> 51;
    q = (t.v[2] + q) >> 51;
    q = (t.v[3] + q) >> 51;
    q = (t.v[4] + q) >> 51;
    // Adding 19q and dropping bit 255 below subtracts p when q is 1. For t = p, limb 0 plus 19 is
    // 2^51, the carry runs through every limb to q = 1, and the result is 0.
    t.v[0] += 19 * q;
    for (int i = 0; i < 4; ++i) {
        t.v[i + 1] += t.v[i] >> 51;
        t.v[i] &= mask51;
    }
    t.v[4] &= mask51;
    // Each word is filled up from the next limb: the first takes the 51 bits of limb 0 and the low
    // 13 of limb 1. Bit 255 stays clear, which pointEncode relies on.
    store64(s, t.v[0] | (t.v[1] << 51));
    store64(s + 8, (t.v[1] >> 13) | (t.v[2] << 38));
    store64(s + 16, (t.v[2] >> 26) | (t.v[3] << 25));
    store64(s + 24, (t.v[3] >> 39) | (t.v[4] << 12));
}

// The sign is the low bit of the fully reduced value. As p is odd, x and p - x differ in that bit
// unless x is 0.
int feIsNegative(const Fe &f)
{
    unsigned char s[32];
    feToBytes(s, f);
    return s[0] & 1;
}

int feIsZero(const Fe &f)
{
    // The limbs can hold zero as p as well, so only the reduced bytes tell.
    unsigned char s[32];
    feToBytes(s, f);
    unsigned char bits = 0;
    for (unsigned char byte : s)
        bits |= byte;
    return bits == 0;
}

// Replaces f by g when flag is 1, without a branch on the flag.
void feConditionalMove(Fe &f, const Fe &g, u64 flag)
{
    // The flag must be 0 or 1: 0 - 1 wraps to a mask of all ones, which copies g, and 0 leaves f
    // as it is.
    const u64 mask = u64(0) - flag;
    for (int i = 0; i < 5; ++i)
        f.v[i] ^= mask & (f.v[i] ^ g.v[i]);
}

// Points in extended coordinates: x = X/Z, y = Y/Z, x·y = T/Z.
struct Point
{
    Fe X, Y, Z, T;
};

struct Constants
{
    Fe d;
    // Twice d, kept because pointAdd multiplies by it in every addition.
    Fe d2;
    Fe sqrtMinusOne;
    Point base;
};

const Constants &constants();

Point pointIdentity()
{
    return Point{feFromInt(0), feFromInt(1), feFromInt(1), feFromInt(0)};
}

// The complete addition law of twisted Edwards curves with a = -1; it also doubles.
Point pointAdd(const Point &p, const Point &q)
{
    // No case is singled out, not even equal points or the neutral one. The multiplication loops
    // rely on this when they double the neutral point they start from.
    const Fe a = feMul(feSub(p.Y, p.X), feSub(q.Y, q.X));
    const Fe b = feMul(feAdd(p.Y, p.X), feAdd(q.Y, q.X));
    const Fe c = feMul(feMul(p.T, constants().d2), q.T);
    const Fe zz = feMul(p.Z, q.Z);
    const Fe d = feAdd(zz, zz);
    const Fe e = feSub(b, a);
    const Fe f = feSub(d, c);
    const Fe g = feAdd(d, c);
    const Fe h = feAdd(b, a);
    return Point{feMul(e, f), feMul(g, h), feMul(f, g), feMul(e, h)};
}

// The opposite of (x, y) is (-x, y); T stands for x·y and so changes sign too.
Point pointNegate(const Point &p)
{
    return Point{feNeg(p.X), p.Y, p.Z, feNeg(p.T)};
}

void pointConditionalMove(Point &p, const Point &q, u64 flag)
{
    feConditionalMove(p.X, q.X, flag);
    feConditionalMove(p.Y, q.Y, flag);
    feConditionalMove(p.Z, q.Z, flag);
    feConditionalMove(p.T, q.T, flag);
}

void pointEncode(unsigned char *s, const Point &p)
{
    const Fe zInverse = feInvert(p.Z);
    const Fe x = feMul(p.X, zInverse);
    const Fe y = feMul(p.Y, zInverse);
    feToBytes(s, y);
    // Bit 255 is clear after feToBytes, so the xor sets it to the sign of x.
    s[31] ^= static_cast<unsigned char>(feIsNegative(x) << 7);
}

// Decodes y and the sign of x; false when no x satisfies the curve equation.
bool pointDecode(Point &p, const unsigned char *s, const Constants &c)
{
    const Fe y = feFromBytes(s);
    const Fe one = feFromInt(1);
    const Fe ySquared = feSquare(y);
    const Fe u = feSub(ySquared, one);
    const Fe v = feAdd(feMul(ySquared, c.d), one);
    const Fe v3 = feMul(feSquare(v), v);
    const Fe v7 = feMul(feSquare(v3), v);
    // The curve equation gives x^2 = u/v, and this power yields a candidate root without a
    // separate inversion. Then v·x^2 is u when x is right, -u when x still lacks a factor of the
    // square root of -1, and something else when u/v has no root.
    Fe x = feMul(feMul(u, v3), fePow22523(feMul(u, v7)));
    const Fe check = feMul(v, feSquare(x));
    if (!feIsZero(feSub(check, u))) {
        if (!feIsZero(feAdd(check, u)))
            return false;
        x = feMul(x, c.sqrtMinusOne);
    }
    // Both x and -x solve the equation; the top bit of the encoding says which one is meant.
    if (feIsNegative(x) != (s[31] >> 7))
        x = feNeg(x);
    p = Point{x, y, one, feMul(x, y)};
    return true;
}

Constants makeConstants()
{
    // The order matters: pointDecode reads d and sqrtMinusOne from c, so both are set before the
    // base point. It takes c as a parameter because constants() is still being initialised here
    // and must not be entered again; for the same reason nothing here may call pointAdd.
    Constants c;
    c.d = feNeg(feMul(feFromInt(121665), feInvert(feFromInt(121666))));
    c.d2 = feAdd(c.d, c.d);
    // 2^((p - 1) / 4) is a square root of -1.
    static const unsigned char quarter[32] = {
        0xfb, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
        0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x1f};
    c.sqrtMinusOne = fePow(feFromInt(2), quarter);
    unsigned char encodedBase[32];
    std::memset(encodedBase, 0x66, sizeof(encodedBase));
    encodedBase[0] = 0x58;
    c.base = pointIdentity();
    pointDecode(c.base, encodedBase, c);
    return c;
}

const Constants &constants()
{
    // A local static is initialised once, even when several threads arrive together.
    static const Constants c = makeConstants();
    return c;
}

// [scalar]B for a secret 32-byte scalar: every bit costs the same additions, and the result is
// picked by a conditional move.
Point scalarMultiplyBase(const unsigned char *scalar)
{
    const Point &base = constants().base;
    Point result = pointIdentity();
    for (int bit = 255; bit >= 0; --bit) {
        result = pointAdd(result, result);
        const Point sum = pointAdd(result, base);
        pointConditionalMove(result, sum, (scalar[bit >> 3] >> (bit & 7)) & 1);
    }
    return result;
}

// [a]P + [b]Q on public scalars, by variable-time sliding windows over the odd multiples
// P, 3P, ..., 15P and likewise for Q.
void slide(signed char *r, const unsigned char *a)
{
    // Starts from the plain bits and merges each set bit with those up to six places above it,
    // which leaves digits that are zero or odd, from -15 to 15. The value 15 becomes a single 15
    // at place 0; 31 becomes -1 at place 0 and 1 at place 5, as 32 - 1 = 31.
    for (int i = 0; i < 256; ++i)
        r[i] = 1 & (a[i >> 3] >> (i & 7));
    for (int i = 0; i < 256; ++i) {
        if (!r[i])
            continue;
        for (int b = 1; b <= 6 && i + b < 256; ++b) {
            if (!r[i + b])
                continue;
            if (r[i] + (r[i + b] << b) <= 15) {
                r[i] += r[i + b] << b;
                r[i + b] = 0;
            } else if (r[i] - (r[i + b] << b) >= -15) {
                r[i] -= r[i + b] << b;
                // The digit went down by 2^b, so that much is added back as a carry at place i +
                // b: ones turn to zero up to the first zero, which becomes one. Both scalars that
                // come here are below 2^253, so that zero is found within the 256 places.
                for (int k = i + b; k < 256; ++k) {
                    if (!r[k]) {
                        r[k] = 1;
                        break;
                    }
                    r[k] = 0;
                }
            } else {
                break;
            }
        }
    }
}

void oddMultiples(Point *table, const Point &p)
{
    // Entry k is (2k + 1)·P, so an odd digit finds its multiple by halving: digit 5 reads entry 2,
    // and 15 reads entry 7.
    table[0] = p;
    const Point twice = pointAdd(p, p);
    for (int i = 1; i < 8; ++i)
        table[i] = pointAdd(table[i - 1], twice);
}

Point doubleScalarMultiply(const unsigned char *a, const Point &p, const unsigned char *b, const Point &q)
{
    signed char aSlide[256];
    signed char bSlide[256];
    slide(aSlide, a);
    slide(bSlide, b);
    Point pTable[8];
    Point qTable[8];
    oddMultiples(pTable, p);
    oddMultiples(qTable, q);
    int i = 255;
    while (i >= 0 && !aSlide[i] && !bSlide[i])
        --i;
    Point result = pointIdentity();
    for (; i >= 0; --i) {
        // Both scalars share this doubling, which is what makes one joint pass cheaper than two
        // multiplications. A digit of -5 adds entry 2 negated, so the tables hold positive
        // multiples only.
        result = pointAdd(result, result);
        if (aSlide[i] > 0)
            result = pointAdd(result, pTable[aSlide[i] / 2]);
        else if (aSlide[i] < 0)
            result = pointAdd(result, pointNegate(pTable[-aSlide[i] / 2]));
        if (bSlide[i] > 0)
            result = pointAdd(result, qTable[bSlide[i] / 2]);
        else if (bSlide[i] < 0)
            result = pointAdd(result, pointNegate(qTable[-bSlide[i] / 2]));
    }
    return result;
}

// Scalars modulo the group order L = 2^252 + 27742317777372353535851937790883648493, as four
// little-endian 64-bit words.
const u64 groupOrder[4] = {0x5812631a5cf5d3edULL, 0x14def9dea2f79cd6ULL, 0ULL, 0x1000000000000000ULL};

// r = r - L when r >= L, without a branch.
void subtractOrderIfAbove(u64 *r)
{
    u64 t[4];
    u64 borrow = 0;
    for (int i = 0; i < 4; ++i) {
        const u128 difference = u128(r[i]) - groupOrder[i] - borrow;
        t[i] = u64(difference);
        // A difference below zero wraps in 128 bits and leaves its upper half all ones, so bit 64
        // is the borrow.
        borrow = u64(difference >> 64) & 1;
    }
    const u64 keep = u64(0) - borrow; // all ones when r < L
    for (int i = 0; i < 4; ++i)
        r[i] = (r[i] & keep) | (t[i] & ~keep);
}

// The 512-bit little-endian number in words reduced modulo L, one bit at a time from the top,
// with the same work for every bit.
void reduceWords(unsigned char *out, const u64 *words, int wordCount)
{
    u64 r[4] = {0, 0, 0, 0};
    for (int bit = wordCount * 64 - 1; bit >= 0; --bit) {
        // r is below L before each step, so 2r plus the new bit is at most 2L - 1: it fits the
        // four words, and a single subtraction brings it below L again.
        r[3] = (r[3] << 1) | (r[2] >> 63);
        r[2] = (r[2] << 1) | (r[1] >> 63);
        r[1] = (r[1] << 1) | (r[0] >> 63);
        r[0] = (r[0] << 1) | ((words[bit >> 6] >> (bit & 63)) & 1);
        subtractOrderIfAbove(r);
    }
    for (int i = 0; i < 4; ++i)
        store64(out + 8 * i, r[i]);
}

void scalarReduce64(unsigned char *out, const unsigned char *in)
{
    u64 words[8];
    for (int i = 0; i < 8; ++i)
        words[i] = load64(in + 8 * i);
    reduceWords(out, words, 8);
}

// out = (a · b + c) mod L for 32-byte little-endian a, b and c.
void scalarMultiplyAdd(unsigned char *out, const unsigned char *a, const unsigned char *b, const unsigned char *c)
{
    u64 x[4];
    u64 y[4];
    u64 product[8] = {};
    for (int i = 0; i < 4; ++i) {
        x[i] = load64(a + 8 * i);
        y[i] = load64(b + 8 * i);
    }
    for (int i = 0; i < 4; ++i) {
        u64 carry = 0;
        for (int j = 0; j < 4; ++j) {
            // The largest case, (2^64 - 1)^2 + 2(2^64 - 1), is exactly 2^128 - 1, so t cannot
            // overflow.
            const u128 t = u128(x[i]) * y[j] + product[i + j] + carry;
            product[i + j] = u64(t);
            carry = u64(t >> 64);
        }
        product[i + 4] = carry;
    }
    u64 carry = 0;
    for (int i = 0; i < 8; ++i) {
        // The product is at most (2^256 - 1)^2, so adding c keeps it below 2^512 and the last
        // carry is zero.
        const u128 t = u128(product[i]) + (i < 4 ? load64(c + 8 * i) : 0) + carry;
        product[i] = u64(t);
        carry = u64(t >> 64);
    }
    reduceWords(out, product, 8);
}

} // namespace

int generateEd25519Seed(unsigned char *seed)
{
    size_t filled = 0;
    while (filled < 32) {
        // getrandom can return fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on until all 32 are there. Any other error returns 1, and the seed may then be
        // partly filled.
        const ssize_t got = getrandom(seed + filled, 32 - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        filled += size_t(got);
    }
    return 0;
}

// The private key is the 64-byte hash of the seed: the first half becomes the secret scalar, the
// second half the prefix signEd25519 hashes into its nonce. The seed itself is not part of it.
void deriveEd25519KeyPair(unsigned char *publicKey, unsigned char *privateKey, const unsigned char *seed)
{
    computeSha512(seed, 32, privateKey);
    // Clearing the low three bits makes the scalar a multiple of 8, the cofactor of the curve. Bit
    // 255 is cleared and bit 254 set.
    privateKey[0] &= 248;
    privateKey[31] &= 63;
    privateKey[31] |= 64;
    pointEncode(publicKey, scalarMultiplyBase(privateKey));
}

void signEd25519(unsigned char *signature, const unsigned char *message, size_t count,
                 const unsigned char *publicKey, const unsigned char *privateKey)
{
    unsigned char digest[64];
    unsigned char nonce[32];
    Sha512Hasher hasher;
    hasher.start();
    // The nonce comes from the secret prefix and the message, so signing needs no random source
    // and repeats exactly for the same input. Two messages under one nonce would reveal the
    // private scalar.
    hasher.add(privateKey + 32, 32);
    hasher.add(message, count);
    hasher.finish(digest);
    scalarReduce64(nonce, digest);
    pointEncode(signature, scalarMultiplyBase(nonce));

    unsigned char challenge[32];
    hasher.start();
    // R is read back from the output buffer, so it must be encoded before this hash. The message
    // is hashed a second time here, which is why signing needs it whole.
    hasher.add(signature, 32);
    hasher.add(publicKey, 32);
    hasher.add(message, count);
    hasher.finish(digest);
    scalarReduce64(challenge, digest);
    // S = challenge · private scalar + nonce, modulo L, fills the second half of the signature.
    scalarMultiplyAdd(signature + 32, challenge, privateKey, nonce);
}

int verifyEd25519(const unsigned char *signature, const unsigned char *message, size_t count,
                  const unsigned char *publicKey)
{
    Ed25519Verifier verifier;
    verifier.start(signature, publicKey);
    verifier.add(message, count);
    return verifier.finish();
}

// Signature and key are copied, so the caller's buffers need not outlive this call. R and the key
// go into the hash before the message, in the order signEd25519 uses; add must follow.
void Ed25519Verifier::start(const unsigned char *signature, const unsigned char *publicKey)
{
    std::memcpy(m_signature, signature, sizeof(m_signature));
    std::memcpy(m_publicKey, publicKey, sizeof(m_publicKey));
    m_hasher.start();
    m_hasher.add(m_signature, 32);
    m_hasher.add(m_publicKey, 32);
}

void Ed25519Verifier::add(const unsigned char *message, size_t count)
{
    m_hasher.add(message, count);
}

int Ed25519Verifier::finish()
{
    unsigned char digest[64];
    m_hasher.finish(digest);
    // An S of 2^253 or more is refused here, which also keeps it in the range slide needs.
    if (m_signature[63] & 0xe0)
        return 0;
    // A key that is no point of the curve gives 0, the same answer as a signature that does not
    // match.
    Point a;
    if (!pointDecode(a, m_publicKey, constants()))
        return 0;
    unsigned char challenge[32];
    scalarReduce64(challenge, digest);

    // [S]B - [k]A, with S as received.
    const Point check = doubleScalarMultiply(m_signature + 32, constants().base, challenge, pointNegate(a));
    // For a matching signature that point is R, so R is never decoded: the result is encoded and
    // compared byte for byte.
    unsigned char encoded[32];
    pointEncode(encoded, check);
    return constantTimeEqual32(encoded, m_signature);
}

int constantTimeEqual32(const unsigned char *a, const unsigned char *b)
{
    unsigned char difference = 0;
    for (int i = 0; i < 32; ++i)
        difference |= a[i] ^ b[i];
    // Equal inputs leave 0, and 0 - 1 wraps to all ones, so bit 8 is 1. A difference from 1 to 255
    // becomes 0 to 254, where bit 8 is 0.
    return 1 & ((unsigned(difference) - 1) >> 8);
}
