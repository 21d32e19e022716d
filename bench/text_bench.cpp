// UTF-8 <-> GBK conversion speed against the C library's iconv on the same pieces of Chinese text:
// characters of the library's own table, each piece what one conversion into the 200-byte buffer
// takes (199 bytes of output at most). Bytes per second of input.
#include <benchmark/benchmark.h>

#include <iconv.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/TextCodec.h"

namespace {

constexpr char kGoal[] = "goal: ours/peer >= 1 (at least as fast as iconv)";
constexpr int kPieces = 32;

// Characters drawn over the whole table in a fixed pseudo-random order: their simplified forms
// (UTF-8) and their GBK codes. Rows whose GBK code appears again earlier in the table are left
// out, so that both conversions give back the text they were given.
struct Pieces {
    std::vector<std::string> utf8;  // 99 characters each: 198 bytes of GBK
    std::vector<std::string> gbk;   // 66 characters each: 198 bytes of UTF-8
};

const Pieces& Text() {
    static const Pieces pieces = [] {
        std::vector<unsigned> rows;
        std::vector<bool> seen(65536);
        for (unsigned i = 0; i < g_nHanziCodeTableRows; ++i) {
            if (seen[g_HanziCodeTable[i].gbk]) continue;
            seen[g_HanziCodeTable[i].gbk] = true;
            rows.push_back(i);
        }
        Pieces p;
        uint32_t r = 2024;
        auto next = [&] {
            r = r * 1664525u + 1013904223u;
            return g_HanziCodeTable[rows[(r >> 8) % rows.size()]];
        };
        for (int n = 0; n < kPieces; ++n) {
            std::string u, g;
            for (int c = 0; c < 99; ++c) {
                const HANZI_CODE_ROW row = next();
                u += {char(row.simplified >> 16), char(row.simplified >> 8), char(row.simplified)};
            }
            for (int c = 0; c < 66; ++c) {
                const HANZI_CODE_ROW row = next();
                g += {char(row.gbk >> 8), char(row.gbk & 0xFF)};
            }
            p.utf8.push_back(u);
            p.gbk.push_back(g);
        }
        return p;
    }();
    return pieces;
}

int64_t TotalBytes(const std::vector<std::string>& pieces) {
    int64_t n = 0;
    for (const std::string& s : pieces) n += static_cast<int64_t>(s.size());
    return n;
}

// One iconv call over a piece into a buffer of the same 200 bytes, NUL-terminated as ours.
void IconvPiece(iconv_t cd, const std::string& in, char (&out)[kTextConvBufferSize]) {
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out;
    size_t dstLeft = sizeof out - 1;
    iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    *dst = '\0';
}

// Ours and iconv agree on every piece, or the figure is not a fair comparison.
bool SameOutput(const std::vector<std::string>& pieces, iconv_t cd,
                void (*ours)(const std::string&, char (&)[kTextConvBufferSize])) {
    for (const std::string& piece : pieces) {
        char a[kTextConvBufferSize], b[kTextConvBufferSize];
        ours(piece, a);
        IconvPiece(cd, piece, b);
        if (strcmp(a, b) != 0) return false;
    }
    return true;
}

void OursToGbk(const std::string& in, char (&out)[kTextConvBufferSize]) { Utf8ToGbk(in.c_str(), out, sizeof out); }
void OursToUtf8(const std::string& in, char (&out)[kTextConvBufferSize]) {
    GbkToUtf8(in.c_str(), out, sizeof out, 0);
}

struct Direction {
    const std::vector<std::string>& (*pieces)();
    const char* to;
    const char* from;
    void (*ours)(const std::string&, char (&)[kTextConvBufferSize]);
};

const std::vector<std::string>& Utf8Pieces() { return Text().utf8; }
const std::vector<std::string>& GbkPieces() { return Text().gbk; }

const Direction kToGbk{Utf8Pieces, "GBK", "UTF-8", OursToGbk};
const Direction kToUtf8{GbkPieces, "UTF-8", "GBK", OursToUtf8};

void ConvertOurs(benchmark::State& state, const Direction* d) {
    const std::vector<std::string>& pieces = d->pieces();
    char out[kTextConvBufferSize];
    for (auto _ : state) {
        for (const std::string& piece : pieces) {
            d->ours(piece, out);
            benchmark::DoNotOptimize(out);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * TotalBytes(pieces));
    state.SetLabel(kGoal);
}

void ConvertPeer(benchmark::State& state, const Direction* d) {
    const std::vector<std::string>& pieces = d->pieces();
    iconv_t cd = iconv_open(d->to, d->from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv cannot convert");
        return;
    }
    if (!SameOutput(pieces, cd, d->ours)) {
        iconv_close(cd);
        state.SkipWithError("ours and iconv convert the pieces differently");
        return;
    }
    char out[kTextConvBufferSize];
    for (auto _ : state) {
        for (const std::string& piece : pieces) {
            IconvPiece(cd, piece, out);
            benchmark::DoNotOptimize(out);
        }
        benchmark::ClobberMemory();
    }
    iconv_close(cd);
    state.SetBytesProcessed(state.iterations() * TotalBytes(pieces));
    state.SetLabel(kGoal);
}

BENCHMARK_CAPTURE(ConvertOurs, utf8_to_gbk, &kToGbk)->Name("utf8_to_gbk/ours");
BENCHMARK_CAPTURE(ConvertPeer, utf8_to_gbk, &kToGbk)->Name("utf8_to_gbk/peer");
BENCHMARK_CAPTURE(ConvertOurs, gbk_to_utf8, &kToUtf8)->Name("gbk_to_utf8/ours");
BENCHMARK_CAPTURE(ConvertPeer, gbk_to_utf8, &kToUtf8)->Name("gbk_to_utf8/peer");

}  // namespace

BENCHMARK_MAIN();
