// The cryptography of ordering on the curve set the program uses: checking a
// catalogue's signature and encrypting an order record, each from scratch as
// the order wizard calls them (curve set-up included), so the wizard never
// stalls. The catalogue is 642 + 3 * 2512 bytes, the record 985 bytes.
//
//   bench_crypto
//   bench_crypto --benchmark_filter=Verify
#include "Ecc.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const EcKeyPair& keys()
{
    static const EcKeyPair pair = EcMakeKeyPair(kOrderCurveSet);
    return pair;
}

void BM_CurveSetUp(benchmark::State& state)
{
    for (auto _ : state) {
        Curve curve(LoadCurveParameters(kOrderCurveSet));
        benchmark::DoNotOptimize(curve.Order());
    }
}
BENCHMARK(BM_CurveSetUp)->Unit(benchmark::kMillisecond);

void BM_Verify(benchmark::State& state)
{
    std::vector<uint8_t> catalogue(642 + 3 * 2512);
    for (size_t i = 0; i < catalogue.size(); ++i)
        catalogue[i] = uint8_t(i * 7);
    const EcSignature sig = EcSign(kOrderCurveSet, catalogue.data(), catalogue.size(), keys().privateKey);
    for (auto _ : state) {
        const bool ok = EcVerify(kOrderCurveSet, catalogue.data(), catalogue.size(), sig, keys().publicKey);
        if (!ok)
            state.SkipWithError("the signature did not verify");
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_Verify)->Unit(benchmark::kMillisecond);

void BM_Encrypt(benchmark::State& state)
{
    std::vector<uint8_t> record(985, 0x5A);
    std::vector<uint8_t> out;
    for (auto _ : state) {
        if (EcEncrypt(kOrderCurveSet, record.data(), record.size(), out, keys().publicKey) != record.size() + 64)
            state.SkipWithError("the record was not encrypted");
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Encrypt)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
