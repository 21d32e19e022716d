// G.711 and G.726 coding speed against the peer coder (spandsp) on the same input: samples per
// second, one 20 ms frame (160 samples) per call, the coders' state carried from frame to frame as
// in a talk stream.
#include <benchmark/benchmark.h>

#include <spandsp.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "qxnetsdk/qx_g7xx.h"

namespace {

// Times encoding and decoding in pairs, ours and the peer's, over one shared second of synthetic
// samples. Registration runs before main and hands each pair the same argument, so both halves do
// the same work. Each benchmark prepares its coder, and a decoder also its codes, ahead of the
// timed loop, then handles one frame per iteration and ends in Finish, which turns iterations into
// samples. The codes come from our encoder for both decoders, so they read identical bytes. Only
// speed is measured; no output is compared.
constexpr int kFrame = 160;          // samples in one call
constexpr int kFrames = 50;          // one second of input, used round and round
constexpr char kGoal[] = "goal: ours/peer >= 1 (at least as fast as spandsp)";

// One second of a speech-like signal: two drifting tones under a syllable envelope, with noise.
const std::vector<int16_t>& Input() {
    // Built on the first call and shared from then on, so every benchmark reads the same samples.
    static const std::vector<int16_t> samples = [] {
        std::vector<int16_t> s(kFrame * kFrames);
        uint32_t noise = 12345;
        for (size_t n = 0; n < s.size(); ++n) {
            const double t = static_cast<double>(n) / 8000.0;
            // The envelope swings between 0.10 and 1.00 four times a second.
            const double envelope = 0.55 + 0.45 * std::sin(2 * M_PI * 4 * t);
            // The frequency is the derivative of the phase, so (180 + 40t)t sweeps from 180 to 260
            // Hz over the second, and the other tone falls from 1100 to 500 Hz.
            const double voice = 9000 * std::sin(2 * M_PI * (180 + 40 * t) * t) +
                                 4000 * std::sin(2 * M_PI * (1100 - 300 * t) * t);
            // A fixed seed and wrapping unsigned arithmetic give the same noise on every run.
            noise = noise * 1103515245u + 12345u;
            const double hiss = static_cast<double>(static_cast<int>((noise >> 16) & 0x7FF) - 1024);
            // The sum cannot overflow 16 bits: the tones peak at 13000 and the noise lies in
            // -1024..1023, so the magnitude stays below 14100.
            s[n] = static_cast<int16_t>(envelope * voice + hiss);
        }
        return s;
    }();
    return samples;
}

// Wraps after 50 frames: i = 51 gives frame 1, which starts at sample 160.
const int16_t* FrameAt(int64_t i) { return Input().data() + (i % kFrames) * kFrame; }

void Finish(benchmark::State& state) {
    // Counting samples rather than calls makes the reported items per second samples per second:
    // 1000 iterations count as 160000.
    state.SetItemsProcessed(state.iterations() * kFrame);
    state.SetLabel(kGoal);
}

// ---- G.711 ----------------------------------------------------------------------------------

enum class Law { A, U };

void G711EncodeOurs(benchmark::State& state, Law law) {
    uint8_t out[kFrame];
    int64_t i = 0;
    for (auto _ : state) {
        // The cast drops const to fit the encoder's parameter. The samples are shared, so a coder
        // that wrote through this pointer would change the input of later benchmarks.
        auto* in = const_cast<short int*>(reinterpret_cast<const short int*>(FrameAt(i++)));
        if (law == Law::A)
            G711::ALawEncode(out, in, 2 * kFrame);
        else
            G711::ULawEncode(out, in, 2 * kFrame);
        // Together these two calls make the compiler treat the output as used, so the coding
        // cannot be optimized away.
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    Finish(state);
}

void G711EncodePeer(benchmark::State& state, Law law) {
    // Passing null makes the peer allocate its state, which g711_free releases after the loop.
    g711_state_t* s = g711_init(nullptr, law == Law::A ? G711_ALAW : G711_ULAW);
    uint8_t out[kFrame];
    int64_t i = 0;
    for (auto _ : state) {
        g711_encode(s, out, FrameAt(i++), kFrame);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    g711_free(s);
    Finish(state);
}

// The codes both decoders read: the input coded once by our encoder.
std::vector<uint8_t> G711Codes(Law law) {
    // G.711 makes one byte per sample, while the encoder's length counts PCM bytes: 8000 codes
    // from 16000 bytes.
    std::vector<uint8_t> codes(Input().size());
    auto* in = const_cast<short int*>(reinterpret_cast<const short int*>(Input().data()));
    if (law == Law::A)
        G711::ALawEncode(codes.data(), in, static_cast<unsigned>(2 * Input().size()));
    else
        G711::ULawEncode(codes.data(), in, static_cast<unsigned>(2 * Input().size()));
    return codes;
}

void G711DecodeOurs(benchmark::State& state, Law law) {
    // Coded before the loop, so that encoding stays out of the decoding time.
    const std::vector<uint8_t> codes = G711Codes(law);
    short int out[kFrame];
    int64_t i = 0;
    for (auto _ : state) {
        const uint8_t* in = codes.data() + (i++ % kFrames) * kFrame;
        if (law == Law::A)
            G711::ALawDecode(out, in, kFrame);
        else
            G711::ULawDecode(out, in, kFrame);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    Finish(state);
}

void G711DecodePeer(benchmark::State& state, Law law) {
    const std::vector<uint8_t> codes = G711Codes(law);
    g711_state_t* s = g711_init(nullptr, law == Law::A ? G711_ALAW : G711_ULAW);
    int16_t out[kFrame];
    int64_t i = 0;
    for (auto _ : state) {
        g711_decode(s, out, codes.data() + (i++ % kFrames) * kFrame, kFrame);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    g711_free(s);
    Finish(state);
}

// ---- G.726 (16-bit linear PCM in and out) -----------------------------------------------------

// Our coder, set up as a host sets it up: law, rate, reset.
G726 OurG726(int bits) {
    G726 g{};
    g.SetLaw(G726::PCM16);
    g.SetRate(static_cast<G726::Rate>(bits));
    g.Reset();
    return g;
}

// The peer coder packs the codes least significant bit first too.
g726_state_t* PeerG726(int bits) { return g726_init(nullptr, 8000 * bits, G726_ENCODING_LINEAR, G726_PACKING_RIGHT); }

// Bytes of one frame of codes.
constexpr int CodeBytes(int bits) { return kFrame * bits / 8; }

void G726EncodeOurs(benchmark::State& state, int bits) {
    G726 g = OurG726(bits);
    // Large enough for every rate: the widest codes, 5 bits, fill 100 of the 160 bytes.
    uint8_t out[kFrame];
    int64_t i = 0;
    for (auto _ : state) {
        g.Encode(out, 0, FrameAt(i++), 2 * kFrame);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    Finish(state);
}

void G726EncodePeer(benchmark::State& state, int bits) {
    g726_state_t* s = PeerG726(bits);
    uint8_t out[kFrame];
    int64_t i = 0;
    for (auto _ : state) {
        g726_encode(s, out, FrameAt(i++), kFrame);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    g726_free(s);
    Finish(state);
}

// The code stream both decoders read: the input coded once by our encoder.
std::vector<uint8_t> G726Codes(int bits) {
    // One coder runs through all the frames in order, so the codes form a continuous stream from a
    // freshly reset state.
    G726 g = OurG726(bits);
    std::vector<uint8_t> codes(static_cast<size_t>(CodeBytes(bits)) * kFrames);
    // 160 codes fill whole bytes at any width (40 bytes at 2 bits, 100 at 5), so each frame starts
    // on a byte boundary and can be found by its byte offset.
    for (int f = 0; f < kFrames; ++f) g.Encode(codes.data() + f * CodeBytes(bits), 0, FrameAt(f), 2 * kFrame);
    return codes;
}

void G726DecodeOurs(benchmark::State& state, int bits) {
    const std::vector<uint8_t> codes = G726Codes(bits);
    // A separate coder, reset like the one that made the codes. It is not reset again when the
    // stream wraps to frame 0.
    G726 g = OurG726(bits);
    int16_t out[kFrame];
    int64_t i = 0;
    for (auto _ : state) {
        // The last argument is the frame's length in bits, 320 at 2 bits per code, where the
        // peer's decoder is given bytes, 40.
        g.Decode(out, codes.data() + (i++ % kFrames) * CodeBytes(bits), 0, kFrame * bits);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    Finish(state);
}

void G726DecodePeer(benchmark::State& state, int bits) {
    const std::vector<uint8_t> codes = G726Codes(bits);
    g726_state_t* s = PeerG726(bits);
    int16_t out[kFrame];
    int64_t i = 0;
    for (auto _ : state) {
        g726_decode(s, out, codes.data() + (i++ % kFrames) * CodeBytes(bits), CodeBytes(bits));
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    g726_free(s);
    Finish(state);
}

// Arg is Law for G.711 and int, the bits per code, for G.726; both functions of a pair must take
// the same type.
template <typename Arg>
void RegisterPair(const std::string& figure, void (*ours)(benchmark::State&, Arg), void (*peer)(benchmark::State&, Arg),
                  Arg arg) {
    benchmark::RegisterBenchmark((figure + "/ours").c_str(), ours, arg);
    benchmark::RegisterBenchmark((figure + "/peer").c_str(), peer, arg);
}

// Initializing this constant registers the benchmarks before main starts; its value is not used.
const int registered = [] {
    RegisterPair("g711_alaw_encode", G711EncodeOurs, G711EncodePeer, Law::A);
    RegisterPair("g711_alaw_decode", G711DecodeOurs, G711DecodePeer, Law::A);
    RegisterPair("g711_ulaw_encode", G711EncodeOurs, G711EncodePeer, Law::U);
    RegisterPair("g711_ulaw_decode", G711DecodeOurs, G711DecodePeer, Law::U);
    // At 8000 codes a second, 2 to 5 bits per code give 16, 24, 32 and 40 kbit/s, the figures in
    // the names.
    for (int bits = 2; bits <= 5; ++bits) {
        const std::string rate = "g726_" + std::to_string(8 * bits) + "k";
        RegisterPair(rate + "_encode", G726EncodeOurs, G726EncodePeer, bits);
        RegisterPair(rate + "_decode", G726DecodeOurs, G726DecodePeer, bits);
    }
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();
