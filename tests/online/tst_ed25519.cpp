/*
 * Checks Ed25519 key derivation, signing and verifying, together with SHA-512 and the Base64 text
 * functions, against fixed RFC vectors, Qt's SHA-512 and OpenSSL. The tested functions take bare
 * pointers, so small wrappers turn them into calls on QByteArray that the tests share.
 * initTestCase settles one run seed, and init seeds the shared generator from it before each test
 * function and data row, so random keys and messages repeat for the same run seed whichever tests
 * are selected. Some tests build keys or signatures by hand that ordinary signing does not
 * produce, and pin down exactly which of them verify.
 */
#include "downloadsignature.h"
#include "ed25519.h"
#include "error.h"
#include "sha512hasher.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTest>

#include <openssl/bn.h>
#include <openssl/evp.h>

namespace {

// The pointer is borrowed, so the array must outlive its use; a temporary lasts until the end of
// the full expression. For an empty array the pointer is still not null, which is why
// emptyMessageWithoutBuffer passes nullptr itself.
const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

QByteArray fromHex(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// Raw bytes, not Base64. The seed is not kept here, so a test that also asks OpenSSL, which starts
// from the seed, has to hold on to it separately.
struct KeyPair
{
    QByteArray publicKey;
    QByteArray privateKey;
};

KeyPair derive(const QByteArray &seed)
{
    // Both arrays need their full size before the call: the function writes through raw pointers
    // and cannot enlarge them.
    KeyPair pair{QByteArray(32, 0), QByteArray(64, 0)};
    deriveEd25519KeyPair(reinterpret_cast<unsigned char *>(pair.publicKey.data()),
                         reinterpret_cast<unsigned char *>(pair.privateKey.data()), bytes(seed));
    return pair;
}

// Signing needs both halves of the pair. The result depends on nothing but the message and the
// key, so tests can compare it byte for byte with vectors and with OpenSSL.
QByteArray sign(const QByteArray &message, const KeyPair &pair)
{
    QByteArray signature(64, 0);
    signEd25519(reinterpret_cast<unsigned char *>(signature.data()), bytes(message), size_t(message.size()),
                bytes(pair.publicKey), bytes(pair.privateKey));
    return signature;
}

// Only a return value of exactly 1 counts as verified; anything else becomes false.
bool verify(const QByteArray &signature, const QByteArray &message, const QByteArray &publicKey)
{
    return verifyEd25519(bytes(signature), bytes(message), size_t(message.size()), bytes(publicKey)) == 1;
}

// Works on its own copy, so the caller's array stays as it was. Bits count from the lowest bit of
// byte 0: bit 13 is byte 1 (13 / 8) with mask 0x20 (1 << 5). The bit must lie below size * 8.
QByteArray flipped(QByteArray data, int bit)
{
    data[bit / 8] = char(data[bit / 8] ^ (1 << (bit % 8)));
    return data;
}

// The independent implementation: OpenSSL's Ed25519.
struct OpenSsl
{
    static QByteArray publicKey(const QByteArray &seed)
    {
        // For OpenSSL the raw private key is the 32-byte seed, not the 64-byte form that derive
        // returns.
        EVP_PKEY *key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes(seed), 32);
        QByteArray out(32, 0);
        // Goes in as the room available and comes back as the number of bytes written.
        size_t length = 32;
        EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(out.data()), &length);
        EVP_PKEY_free(key);
        return out;
    }

    static QByteArray sign(const QByteArray &seed, const QByteArray &message)
    {
        EVP_PKEY *key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes(seed), 32);
        EVP_MD_CTX *context = EVP_MD_CTX_new();
        QByteArray out(64, 0);
        size_t length = 64;
        // No digest may be named here, because Ed25519 does its own hashing. For the same reason
        // the message goes through the one-shot EVP_DigestSign in a single call.
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(context, reinterpret_cast<unsigned char *>(out.data()), &length, bytes(message),
                       size_t(message.size()));
        EVP_MD_CTX_free(context);
        EVP_PKEY_free(key);
        return out;
    }

    static bool verify(const QByteArray &signature, const QByteArray &message, const QByteArray &publicKey)
    {
        EVP_PKEY *key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(publicKey), 32);
        // A key that OpenSSL will not load counts as a signature that does not verify.
        if (!key)
            return false;
        EVP_MD_CTX *context = EVP_MD_CTX_new();
        EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key);
        const int result = EVP_DigestVerify(context, bytes(signature), 64, bytes(message), size_t(message.size()));
        EVP_MD_CTX_free(context);
        EVP_PKEY_free(key);
        // A mismatch gives 0 and other failures may give a negative value, so a plain test for
        // non-zero would take an error for success.
        return result == 1;
    }
};

// Seeded, so a failing run can be repeated: the seed is printed at the start and taken from
// ED25519_TEST_SEED when set. Every test function starts from its own seed.
quint32 runSeed = 0;
// Shared by every helper that draws random values, so the order of draws within a test matters:
// one extra draw changes all values after it.
QRandomGenerator generator;

// Mixes the run seed with "function/row" one character at a time, with the multiplication wrapping
// at 32 bits. Rows thus get sequences of their own, and running a single row gives it the same
// data as a full run. A function without rows has no tag and is hashed by its name and the slash
// alone.
void reseed()
{
    quint32 hash = runSeed ^ 2166136261u;
    const QByteArray name = QByteArray(QTest::currentTestFunction()) + '/' + QTest::currentDataTag();
    // The cast to quint8 in the loop keeps characters above 127 from being sign-extended, which
    // would make the hash depend on whether char is signed.
    for (const char c : name)
        hash = (hash ^ quint8(c)) * 16777619u;
    generator.seed(hash);
}

QByteArray randomBytes(int count)
{
    QByteArray data(count, 0);
    // The upper bound is excluded, so each byte is drawn from 0 to 255.
    for (char &c : data)
        c = char(generator.bounded(256));
    return data;
}

// Splits data into pieces of random sizes, some empty.
QList<QByteArray> randomPieces(const QByteArray &data)
{
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < data.size();) {
        // The draw is 0 to 299. A 0 adds an empty piece and leaves the position alone, so the loop
        // simply draws again; qMin trims the last piece. For 500 bytes, draws of 299, 0 and 250
        // give pieces of 299, 0 and 201 bytes.
        const qsizetype size = qMin(data.size() - at, qsizetype(generator.bounded(300)));
        pieces.append(data.mid(at, size));
        at += size;
    }
    // The closing empty piece means that even an empty message leads to one add call, and that
    // adding nothing just before the end is covered too.
    pieces.append(QByteArray());
    return pieces;
}

// Signature and key go in at the start because the hash takes R and the key before the message.
// Each call cuts the message anew, so repeated checks of one message use different pieces.
bool verifyInPieces(const QByteArray &signature, const QByteArray &message, const QByteArray &publicKey)
{
    Ed25519Verifier verifier;
    verifier.start(bytes(signature), bytes(publicKey));
    for (const QByteArray &piece : randomPieces(message))
        verifier.add(bytes(piece), size_t(piece.size()));
    return verifier.finish() == 1;
}

// k = SHA-512(R, A, M) reduced modulo the group order, then modulo n.
unsigned long challengeModulo(const QByteArray &r, const QByteArray &publicKey, const QByteArray &message,
                              unsigned long n)
{
    // Least significant byte first, as BN_lebin2bn reads it.
    static const QByteArray order = QByteArray::fromHex(
            "edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
    const QByteArray digest = QCryptographicHash::hash(r + publicKey + message, QCryptographicHash::Sha512);
    // Ed25519 reads the 64 digest bytes as one little-endian number.
    BIGNUM *k = BN_lebin2bn(bytes(digest), 64, nullptr);
    BIGNUM *l = BN_lebin2bn(bytes(order), 32, nullptr);
    BN_CTX *context = BN_CTX_new();
    // Reducing by the group order first is not optional: the order is odd, so leaving the step out
    // changes the remainder modulo 2 or 4. In small numbers, 14 mod 13 mod 4 is 1, but 14 mod 4 is
    // 2.
    BN_mod(k, k, l, context);
    const unsigned long remainder = BN_mod_word(k, n);
    BN_CTX_free(context);
    BN_free(l);
    BN_free(k);
    return remainder;
}

// Adds the group order L to the little-endian S half of a signature.
QByteArray withOrderAdded(QByteArray signature)
{
    static const unsigned char order[32] = {
        0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};
    int carry = 0;
    for (int i = 0; i < 32; ++i) {
        // Adds byte by byte, lowest first, starting at byte 32 where S begins. 0x20 + 0xed is
        // 0x10d, so 0x0d is stored and 1 carried. The casts matter because char may be signed.
        // Nothing is carried out of the last byte for an S below L, as 2L is still less than
        // 2^254.
        const int sum = (unsigned char)signature[32 + i] + order[i] + carry;
        signature[32 + i] = char(sum & 0xff);
        carry = sum >> 8;
    }
    return signature;
}

} // namespace

// Qt Test finds the slots by name: a slot ending in _data fills the table that its namesake reads
// with QFETCH, and initTestCase and init are called by the framework. The tests share no state
// apart from the run seed and the generator.
class TestEd25519 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void sha512_data();
    void sha512();
    void rfcVectors_data();
    void rfcVectors();
    void everyBitFlipIsRejected_data();
    void everyBitFlipIsRejected();
    void agreesWithOpenSsl();
    void emptyMessageWithoutBuffer();
    void pieceByPiece();
    void unusualEncodings_data();
    void unusualEncodings();
    void highBitsOfSRefused();
    void unreducedSVerifies();
    void constantTimeComparison();
    void textForms();
    void textErrors();
    void newKeyPairs();
};

// An unset variable, or text that is no unsigned 32-bit number, leaves given false and leads to a
// random seed; 0 is a valid seed. The seed is settled here because init uses it before the first
// test.
void TestEd25519::initTestCase()
{
    bool given = false;
    runSeed = qEnvironmentVariable("ED25519_TEST_SEED").toUInt(&given);
    if (!given)
        runSeed = QRandomGenerator::system()->generate();
    qInfo("random seed %u (ED25519_TEST_SEED=%u repeats this run)", runSeed, runSeed);
}

// Qt Test calls this before every data row as well, with the function name and row tag already
// set, which reseed relies on.
void TestEd25519::init()
{
    reseed();
}

void TestEd25519::sha512_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("chunk");
    // Lengths sit around the edges of SHA-512's 128-byte block. Padding takes one byte plus 16 for
    // the length, so 111 bytes still fit one block (111 + 1 + 16 = 128) while 112 need a second.
    // Pieces of 7 do not divide 128, so some straddle a block edge. A chunk of 0 stands for a
    // single call.
    for (int length : {0, 1, 3, 111, 112, 113, 127, 128, 129, 255, 256, 1000, 100003}) {
        QTest::addRow("%d in one", length) << length << 0;
        QTest::addRow("%d by 7", length) << length << 7;
    }
}

void TestEd25519::sha512()
{
    QFETCH(int, length);
    QFETCH(int, chunk);
    const QByteArray data = randomBytes(length);
    QByteArray digest(64, 0);
    auto *out = reinterpret_cast<unsigned char *>(digest.data());
    if (chunk == 0) {
        QCOMPARE(computeSha512(bytes(data), size_t(length), out), 0);
    } else {
        Sha512Hasher hasher;
        QCOMPARE(hasher.start(), 0);
        // qMin shortens the last piece: 111 bytes by 7 are 15 full pieces and one of 6. With
        // length 0 the loop does not run, so finish follows start directly.
        for (int at = 0; at < length; at += chunk)
            QCOMPARE(hasher.add(bytes(data) + at, size_t(qMin(chunk, length - at))), 0);
        QCOMPARE(hasher.finish(out), 0);
    }
    QCOMPARE(digest.toHex(), QCryptographicHash::hash(data, QCryptographicHash::Sha512).toHex());
    // A null output must be refused with 1. Claiming one byte of input is fine even in the rows of
    // length 0, since the array's terminating zero can be read.
    QCOMPARE(computeSha512(bytes(data), 1, nullptr), 1);
}

// everyBitFlipIsRejected uses these rows too and verifies once for each message bit, so a row with
// a long message makes that test slow.
void TestEd25519::rfcVectors_data()
{
    QTest::addColumn<QByteArray>("seed");
    QTest::addColumn<QByteArray>("publicKey");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("signature");
    QTest::newRow("test 1") << fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60")
                            << fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a")
                            << QByteArray()
                            << fromHex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    QTest::newRow("test 2") << fromHex("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb")
                            << fromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c")
                            << fromHex("72")
                            << fromHex("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");
    QTest::newRow("test 3") << fromHex("c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7")
                            << fromHex("fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025")
                            << fromHex("af82")
                            << fromHex("6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a");
    QTest::newRow("test SHA(abc)") << fromHex("833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42")
                                   << fromHex("ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf")
                                   << fromHex("ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f")
                                   << fromHex("dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17ad9bef1177331a704");
}

// Verification uses the row's own key and signature, not the derived ones, through both the raw
// and the text function. OpenSSL checks the same row, so the table is confirmed by a second
// implementation.
void TestEd25519::rfcVectors()
{
    QFETCH(QByteArray, seed);
    QFETCH(QByteArray, publicKey);
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, signature);
    const KeyPair pair = derive(seed);
    QCOMPARE(pair.publicKey.toHex(), publicKey.toHex());
    QCOMPARE(sign(message, pair).toHex(), signature.toHex());
    QVERIFY(verify(signature, message, publicKey));
    QVERIFY(verifySignature(message, QString::fromLatin1(publicKey.toBase64()),
                            QString::fromLatin1(signature.toBase64())));
    QVERIFY(OpenSsl::verify(signature, message, publicKey));
}

void TestEd25519::everyBitFlipIsRejected_data()
{
    rfcVectors_data();
}

void TestEd25519::everyBitFlipIsRejected()
{
    QFETCH(QByteArray, publicKey);
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, signature);
    // Runs zero times for the empty message of "test 1". The 2-byte message of "test 3" makes 16 +
    // 256 + 512 = 784 verifications in all.
    for (int bit = 0; bit < message.size() * 8; ++bit)
        QVERIFY2(!verify(signature, flipped(message, bit), publicKey), qPrintable(QString("message bit %1").arg(bit)));
    for (int bit = 0; bit < 256; ++bit)
        QVERIFY2(!verify(signature, message, flipped(publicKey, bit)), qPrintable(QString("key bit %1").arg(bit)));
    // Bits 0 to 255 fall into R, the rest into S.
    for (int bit = 0; bit < 512; ++bit)
        QVERIFY2(!verify(flipped(signature, bit), message, publicKey), qPrintable(QString("signature bit %1").arg(bit)));
}

void TestEd25519::agreesWithOpenSsl()
{
    for (int round = 0; round < 40; ++round) {
        const QByteArray seed = randomBytes(32);
        // Rounds 0 to 29 use 0, 13, 26 up to 377 bytes, which spans several hash blocks; the last
        // ten use 100030 to 100039 bytes.
        const QByteArray message = randomBytes(round < 30 ? round * 13 : 100000 + round);
        const KeyPair pair = derive(seed);
        QCOMPARE(pair.publicKey.toHex(), OpenSsl::publicKey(seed).toHex());
        const QByteArray ours = sign(message, pair);
        QCOMPARE(ours.toHex(), OpenSsl::sign(seed, message).toHex());
        QVERIFY(verify(ours, message, pair.publicKey));
        QVERIFY(OpenSsl::verify(ours, message, pair.publicKey));
        // A signature made for another message or under another key.
        const QByteArray other = OpenSsl::sign(randomBytes(32), message);
        // The other signature is valid for this very message, so the key alone must make it fail.
        QVERIFY(!verify(other, message, pair.publicKey));
        // An empty message has no bit to flip, and the modulo below would divide by zero.
        if (!message.isEmpty())
            QVERIFY(!verify(ours, flipped(message, round % (message.size() * 8)), pair.publicKey));
    }
}

void TestEd25519::emptyMessageWithoutBuffer()
{
    QByteArray digest(64, 0);
    auto *out = reinterpret_cast<unsigned char *>(digest.data());
    QCOMPARE(computeSha512(nullptr, 0, out), 0);
    QCOMPARE(digest.toHex(), QCryptographicHash::hash(QByteArray(), QCryptographicHash::Sha512).toHex());

    // Also with bytes already buffered, where a copy of nothing from nowhere would happen.
    Sha512Hasher hasher;
    QCOMPARE(hasher.start(), 0);
    QCOMPARE(hasher.add(reinterpret_cast<const unsigned char *>("abc"), 3), 0);
    QCOMPARE(hasher.add(nullptr, 0), 0);
    QCOMPARE(hasher.finish(out), 0);
    QCOMPARE(digest.toHex(), QCryptographicHash::hash("abc", QCryptographicHash::Sha512).toHex());

    const QByteArray rfcSignature = fromHex(
            "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    const QByteArray rfcKey = fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    // This signature and key are those of "test 1", which signs the empty message.
    QCOMPARE(verifyEd25519(bytes(rfcSignature), nullptr, 0, bytes(rfcKey)), 1);
}

void TestEd25519::pieceByPiece()
{
    for (int round = 0; round < 8; ++round) {
        const KeyPair pair = derive(randomBytes(32));
        const QByteArray message = randomBytes(int(generator.bounded(5000)));
        const QByteArray signature = sign(message, pair);
        QVERIFY(verifyInPieces(signature, message, pair.publicKey));
        QVERIFY(!verifyInPieces(signature, message + 'x', pair.publicKey));
        // The flipped bit may fall into R or S, so the rounds together touch both halves.
        QVERIFY(!verifyInPieces(flipped(signature, int(generator.bounded(512))), message, pair.publicKey));

        // The text verifier takes the key first and the signature second, the reverse of
        // Ed25519Verifier::start.
        SignatureVerifier text(QString::fromLatin1(pair.publicKey.toBase64()),
                               QString::fromLatin1(signature.toBase64()));
        for (const QByteArray &piece : randomPieces(message))
            text.add(piece.constData(), piece.size());
        QVERIFY(text.verify());
    }
}

void TestEd25519::unusualEncodings_data()
{
    // Each row's signature verifies exactly when the order of the key's point divides k (0: never),
    // checked over many messages. S = 1 with R = B, or S = 0 with R the neutral point.
    QTest::addColumn<QByteArray>("publicKey");
    QTest::addColumn<QByteArray>("r");
    QTest::addColumn<QByteArray>("s");
    QTest::addColumn<int>("order");
    const QByteArray base = fromHex("5866666666666666666666666666666666666666666666666666666666666666");
    const QByteArray neutral = fromHex("0100000000000000000000000000000000000000000000000000000000000000");
    // The same 32 bytes serve twice: as a little-endian number they are 1, and as a point they are
    // y = 1 with the sign bit clear, the neutral point.
    const QByteArray one = neutral;
    const QByteArray zero(32, 0);
    // Small-order keys are not refused: with A the neutral point [S]B - [k]A = B for every k.
    QTest::newRow("neutral key") << neutral << base << one << 1;
    // This is y = p - 1, the point (0, -1). An even k cancels it and leaves B, which equals R; an
    // odd k leaves B plus that point, whose encoding differs.
    QTest::newRow("order 2 key") << fromHex("ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f")
                                 << base << one << 2;
    // Here the zero bytes are a key with y = 0. The curve equation then gives x squared = -1,
    // which has two solutions; the sign bit chooses between them, hence this row and the next.
    QTest::newRow("order 4 key") << zero << base << one << 4;
    QTest::newRow("order 4 key, other x") << fromHex("0000000000000000000000000000000000000000000000000000000000000080")
                                          << base << one << 4;
    // y at or above the prime is taken modulo it.
    QTest::newRow("y = p + 1") << fromHex("eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f")
                               << base << one << 1;
    // p ends in the byte ed, so these bytes are p itself and read as y = 0, the order 4 point from
    // above.
    QTest::newRow("y = p") << fromHex("edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f")
                           << base << one << 4;
    // x = 0 is accepted whatever the sign bit says.
    QTest::newRow("x = 0 with sign bit") << fromHex("0100000000000000000000000000000000000000000000000000000000000080")
                                         << base << one << 1;
    QTest::newRow("y = p + 1, x = 0 with sign bit")
            << fromHex("eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff") << base << one << 1;
    QTest::newRow("order 2, x = 0 with sign bit")
            << fromHex("ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff") << base << one << 2;
    // R is compared as bytes with the canonical encoding: another encoding of the same point fails.
    QTest::newRow("canonical neutral R") << neutral << neutral << zero << 1;
    // The verifier arrives at the neutral point and encodes it as 01 followed by zeros; the 80 in
    // the last byte of this R then makes the byte comparison fail for every message.
    QTest::newRow("R with sign bit on x = 0")
            << neutral << fromHex("0100000000000000000000000000000000000000000000000000000000000080") << zero << 0;
    QTest::newRow("R as y = p + 1")
            << neutral << fromHex("eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f") << zero << 0;
}

// Predicts each result from k alone and compares it with both verifying functions. Nothing is
// drawn at random, so the same messages pass on every run.
void TestEd25519::unusualEncodings()
{
    QFETCH(QByteArray, publicKey);
    QFETCH(QByteArray, r);
    QFETCH(QByteArray, s);
    QFETCH(int, order);
    const QByteArray signature = r + s;
    int verified = 0;
    for (int i = 0; i < 64; ++i) {
        const QByteArray message = "message " + QByteArray::number(i);
        // The test for order > 0 comes first so that challengeModulo is not asked for a remainder
        // modulo 0.
        const bool expected = order > 0 && challengeModulo(r, publicKey, message, unsigned(order)) == 0;
        QCOMPARE(verify(signature, message, publicKey), expected);
        QCOMPARE(verifySignature(message, QString::fromLatin1(publicKey.toBase64()),
                                 QString::fromLatin1(signature.toBase64())),
                 expected);
        // Counting the expected results makes sure that a row of order 2 or 4 met both outcomes;
        // otherwise a verifier that gave one answer throughout could pass.
        verified += expected ? 1 : 0;
    }
    if (order == 1)
        QCOMPARE(verified, 64);
    else if (order == 0)
        QCOMPARE(verified, 0);
    else
        QVERIFY(verified > 0 && verified < 64);
}

void TestEd25519::highBitsOfSRefused()
{
    const KeyPair pair = derive(randomBytes(32));
    const QByteArray message("installer");
    QByteArray signature = sign(message, pair);
    // S is little-endian, so byte 63 holds its top bits. A reduced S is below 2^253, which leaves
    // these three bits clear, and setting one is sure to change the signature.
    for (const unsigned char high : {0x20, 0x40, 0x80}) {
        QByteArray bad = signature;
        bad[63] = char((unsigned char)bad[63] | high);
        QVERIFY(!verify(bad, message, pair.publicKey));
    }
}

void TestEd25519::unreducedSVerifies()
{
    // S + L verifies like S as long as it stays below 2^253; the independent check refuses it.
    int tried = 0;
    // Draws keys until four raised signatures are usable, giving up after 64.
    for (int round = 0; round < 64 && tried < 4; ++round) {
        const KeyPair pair = derive(randomBytes(32));
        const QByteArray message = randomBytes(50);
        const QByteArray raised = withOrderAdded(sign(message, pair));
        // 0xe0 covers bits 253 to 255 of S, the ones highBitsOfSRefused expects to be refused.
        if ((unsigned char)raised[63] & 0xe0)
            continue;
        ++tried;
        QVERIFY(verify(raised, message, pair.publicKey));
        QVERIFY(!OpenSsl::verify(raised, message, pair.publicKey));
    }
    // Without this the test would pass if every round had been skipped.
    QVERIFY(tried > 0);
}

void TestEd25519::constantTimeComparison()
{
    const QByteArray a = randomBytes(32);
    QCOMPARE(constantTimeEqual32(bytes(a), bytes(a)), 1);
    // Bits at both ends of the first byte, in the middle and at the very end show that all of the
    // length counts and that any differing bit gives 0. Timing is not measured here.
    for (int bit : {0, 7, 128, 255})
        QCOMPARE(constantTimeEqual32(bytes(a), bytes(flipped(a, bit))), 0);
}

void TestEd25519::textForms()
{
    QString publicKey;
    QString privateKey;
    createSignatureKeyPair(publicKey, privateKey);
    const QByteArray message = randomBytes(1000);
    const QString signature = signMessage(message, publicKey, privateKey);
    // 64 bytes make 22 Base64 groups of 4 characters, the last one padded.
    QCOMPARE(signature.size(), 88);
    QCOMPARE(signMessage(message, publicKey, privateKey), signature);
    QVERIFY(verifySignature(message, publicKey, signature));
    QVERIFY(!verifySignature(message + 'x', publicKey, signature));

    // Line breaks and blanks inside the Base64 text are skipped.
    const QString brokenKey = publicKey.left(20) + "\r\n " + publicKey.mid(20);
    QVERIFY(verifySignature(message, brokenKey, signature));
}

void TestEd25519::textErrors()
{
    QString publicKey;
    QString privateKey;
    createSignatureKeyPair(publicKey, privateKey);
    // 31 bytes also give 44 Base64 characters, as many as a real key, so only the decoded length
    // tells them apart.
    const QString shortKey = QString::fromLatin1(QByteArray(31, 'k').toBase64());
    // Returns the text of the Error that the call throws. A call that throws nothing yields an
    // empty string and fails the comparison.
    const auto message = [](auto call) -> QString {
        try {
            call();
        } catch (const Error &error) {
            return error.text();
        }
        return QString();
    };
    QCOMPARE(message([&]() { verifySignature("x", publicKey, QString()); }), QString("Signature has invalid length"));
    // Key and signature are both wrong here, which shows that the key is checked first.
    QCOMPARE(message([&]() { verifySignature("x", shortKey, QString()); }), QString("Public key has invalid length"));
    QCOMPARE(message([&]() { signMessage("x", shortKey, privateKey); }), QString("Public key has invalid length"));
    QCOMPARE(message([&]() { signMessage("x", publicKey, publicKey); }), QString("Private key has invalid length"));
}

void TestEd25519::newKeyPairs()
{
    QString publicA, privateA, publicB, privateB;
    createSignatureKeyPair(publicA, privateA);
    createSignatureKeyPair(publicB, privateB);
    QCOMPARE(publicA.size(), 44);
    QCOMPARE(privateA.size(), 88);
    QVERIFY(publicA != publicB);
    const QByteArray secret = QByteArray::fromBase64(privateA.toLatin1());
    // The first 32 bytes of the private key hold the clamped scalar: the lowest three bits are
    // clear, making it a multiple of 8, bit 255 is clear and bit 254 is set.
    QCOMPARE((unsigned char)secret[0] & 7, 0);
    QCOMPARE((unsigned char)secret[31] & 0xc0, 0x40);
    QVERIFY(!verifySignature("m", publicB, signMessage("m", publicA, privateA)));
}

// No window is needed, so this main creates only a QCoreApplication. The moc file is included
// because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestEd25519)
#include "tst_ed25519.moc"
