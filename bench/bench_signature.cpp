/*
 * Measures verifySignature on a large block and on a short message, with the key pair and the
 * signature made before the timed loop so that signing is not counted.
 */
#include "benchmarkmain.h"
#include "downloadsignature.h"

#include <QByteArray>
#include <QString>

namespace {

// An installer-sized download of 10 MB with a signature over all of it.
struct SignedDownload
{
    QByteArray data;
    QString publicKey;
    QString signature;

    SignedDownload() : data(10 * 1024 * 1024, Qt::Uninitialized)
    {
        // Fills the uninitialized buffer with a fixed pattern: the product wraps at 32 bits and
        // its top byte is kept, so byte 1 is 0x9E and byte 2 is 0x3C.
        for (int i = 0; i < data.size(); ++i)
            data[i] = char((i * 2654435761u) >> 24);
        QString privateKey;
        createSignatureKeyPair(publicKey, privateKey);
        signature = signMessage(data, publicKey, privateKey);
    }
};

void BM_VerifyDownload10MB(benchmark::State &state)
{
    // Static, because the library may call this function several times and the data should be
    // built and signed only once.
    static const SignedDownload download;
    for (auto _ : state) {
        const bool valid = verifySignature(download.data, download.publicKey, download.signature);
        if (!valid)
            state.SkipWithError("signature did not verify");
        benchmark::DoNotOptimize(valid);
    }
    state.SetBytesProcessed(state.iterations() * download.data.size());
}
BENCHMARK(BM_VerifyDownload10MB)->Unit(benchmark::kMillisecond);

void BM_VerifySmallMessage(benchmark::State &state)
{
    const QByteArray message("feed item");
    QString publicKey;
    QString privateKey;
    createSignatureKeyPair(publicKey, privateKey);
    const QString signature = signMessage(message, publicKey, privateKey);
    for (auto _ : state)
        benchmark::DoNotOptimize(verifySignature(message, publicKey, signature));
}
BENCHMARK(BM_VerifySmallMessage)->Unit(benchmark::kMicrosecond);

} // namespace

OSTREL_BENCHMARK_MAIN()
