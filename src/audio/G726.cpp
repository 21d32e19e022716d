// G.726 ADPCM at 16, 24, 32 and 40 kbit/s. The blocks below follow the standard's computational
// description word for word (its names, its word lengths, its two's complement arithmetic on
// unsigned words), which is what makes the coder bit-exact with the standard's test sequences.
#include <algorithm>
#include <cstring>

#include "qxnetsdk/qx_g7xx.h"

namespace {

// Per rate: the quantizer decision levels on DLN (normalized log2 of the difference, 7
// fractional bits; |I| is the number of levels at or below DLN) and, by |I|, the inverse
// quantizer output DQLN, the scale-factor multiplier W and the speed-control function F.
struct RateTables {
    int levels;
    const int* decisions;
    const int* dqln;
    const int* w;
    const int* f;
};

constexpr int kDecide16[] = {261};
constexpr int kDqln16[] = {116, 365};
constexpr int kW16[] = {-22, 439};
constexpr int kF16[] = {0, 7};

constexpr int kDecide24[] = {8, 218, 331};
constexpr int kDqln24[] = {-2048, 135, 273, 373};
constexpr int kW24[] = {-4, 30, 137, 582};
constexpr int kF24[] = {0, 1, 2, 7};

constexpr int kDecide32[] = {-124, 80, 178, 246, 300, 349, 400};
constexpr int kDqln32[] = {-2048, 4, 135, 213, 273, 323, 373, 425};
constexpr int kW32[] = {-12, 18, 41, 64, 112, 198, 355, 1122};
constexpr int kF32[] = {0, 0, 0, 1, 1, 1, 3, 7};

constexpr int kDecide40[] = {-122, -16, 68, 139, 198, 250, 298, 339, 378, 413, 445, 475, 502, 528, 553};
constexpr int kDqln40[] = {-2048, -66, 28, 104, 169, 224, 274, 318, 358, 395, 429, 459, 488, 514, 539, 566};
constexpr int kW40[] = {14, 14, 24, 39, 40, 41, 58, 100, 141, 179, 219, 280, 358, 440, 529, 696};
constexpr int kF40[] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 3, 4, 5, 6, 6};

constexpr RateTables kTables[4] = {
    {1, kDecide16, kDqln16, kW16, kF16},
    {3, kDecide24, kDqln24, kW24, kF24},
    {7, kDecide32, kDqln32, kW32, kF32},
    {15, kDecide40, kDqln40, kW40, kF40},
};

bool ValidRate(int rate) { return rate >= G726::Rate16kBits && rate <= G726::Rate40kBits; }
bool ValidLaw(int law) { return law >= G726::uLaw && law <= G726::PCM16; }

// Number of significant bits of x (0 for 0).
unsigned BitLength(unsigned x) { return x ? 32u - static_cast<unsigned>(__builtin_clz(x)) : 0u; }

// Two's complement word of `bits` bits to a signed value, and back.
int Signed(unsigned word, int bits) {
    const unsigned sign = 1u << (bits - 1);
    return static_cast<int>(word & ((sign << 1) - 1)) - static_cast<int>((word & sign) << 1);
}
unsigned Word(int value, int bits) { return static_cast<unsigned>(value) & ((1u << bits) - 1); }

// FLOATA and FLOATB: a sign and a 15-bit magnitude to the 11-bit floating-point form.
unsigned ToFloat(unsigned sign, unsigned mag) {
    const unsigned exp = BitLength(mag);
    const unsigned mant = mag == 0 ? 32 : (mag << 6) >> exp;
    return (sign << 10) + (exp << 6) + mant;
}

// FMULT: a predictor coefficient (16-bit two's complement word) times a delayed signal in
// floating-point form; the product as a 16-bit two's complement word.
unsigned Fmult(unsigned an, unsigned srn) {
    const unsigned ans = an >> 15;
    const unsigned anmag = ans == 0 ? an >> 2 : (16384 - (an >> 2)) & 8191;
    const unsigned anexp = BitLength(anmag);
    const unsigned anmant = anmag == 0 ? 32 : (anmag << 6) >> anexp;
    const unsigned srns = (srn >> 10) & 1;
    const unsigned srnexp = (srn >> 6) & 15;
    const unsigned srnmant = srn & 63;
    const unsigned wans = srns ^ ans;
    const unsigned wanexp = srnexp + anexp;
    const unsigned wanmant = (srnmant * anmant + 48) >> 4;
    const unsigned wanmag =
        wanexp <= 26 ? (wanmant << 7) >> (26 - wanexp) : ((wanmant << 7) << (wanexp - 26)) & 32767;
    return wans == 0 ? wanmag : (65536 - wanmag) & 65535;
}

// LOG and SUBTB: a 16-bit two's complement difference to its sign and DLN (12-bit word)
// normalized by the scale factor y.
void LogDifference(unsigned d, unsigned y, unsigned* ds, unsigned* dln) {
    *ds = d >> 15;
    const unsigned dqm = *ds == 0 ? d : (65536 - d) & 32767;
    const unsigned exp = dqm == 0 ? 0 : BitLength(dqm) - 1;
    const unsigned mant = ((dqm << 7) >> exp) & 127;
    const unsigned dl = (exp << 7) + mant;
    *dln = (dl + 4096 - (y >> 2)) & 4095;
}

// QUAN: the ADPCM code of a difference. Negative differences take the codes from the top down
// (the one's complement of |I|); above 16 kbit/s a positive |I| of 0 is sent as the all-ones
// code, as 0 is not sent.
unsigned Quantize(const RateTables& t, int rate, unsigned ds, unsigned dln) {
    const int value = Signed(dln, 12);
    unsigned mag = 0;
    while (static_cast<int>(mag) < t.levels && value >= t.decisions[mag]) ++mag;
    const unsigned top = (1u << rate) - 1;
    if (ds) return top - mag;
    if (mag == 0 && rate != G726::Rate16kBits) return top;
    return mag;
}

// |I| of a code: its low bits, or their complement for a negative code.
unsigned CodeMagnitude(unsigned i, int rate) {
    const unsigned sign = i >> (rate - 1);
    return sign ? ((1u << rate) - 1 - i) : i;
}

// The coder's state as words of their G.726 lengths.
struct State {
    unsigned a1, a2, ap, b[6], dml, dms, dq[6], pk1, pk2, sr1, sr2, td, yl, yu;

    explicit State(const G726& g)
        : a1(Word(g.A1, 16)), a2(Word(g.A2, 16)), ap(Word(g.AP, 10)), dml(Word(g.DML, 14)),
          dms(Word(g.DMS, 12)), pk1(Word(g.PK1, 1)), pk2(Word(g.PK2, 1)), sr1(Word(g.SR1, 11)),
          sr2(Word(g.SR2, 11)), td(Word(g.TD, 1)), yl(Word(g.YL, 19)), yu(Word(g.YU, 13)) {
        for (int n = 0; n < 6; ++n) {
            b[n] = Word(g.B[n], 16);
            dq[n] = Word(g.DQ[n], 11);
        }
    }

    void Store(G726& g) const {
        g.A1 = Signed(a1, 16);
        g.A2 = Signed(a2, 16);
        g.AP = static_cast<int32_t>(ap);
        for (int n = 0; n < 6; ++n) {
            g.B[n] = Signed(b[n], 16);
            g.DQ[n] = static_cast<int32_t>(dq[n]);
        }
        g.DML = static_cast<int32_t>(dml);
        g.DMS = static_cast<int32_t>(dms);
        g.PK1 = static_cast<int32_t>(pk1);
        g.PK2 = static_cast<int32_t>(pk2);
        g.SR1 = static_cast<int32_t>(sr1);
        g.SR2 = static_cast<int32_t>(sr2);
        g.TD = static_cast<int32_t>(td);
        g.YL = static_cast<int32_t>(yl);
        g.YU = static_cast<int32_t>(yu);
    }
};

// What the predictor and the scale factor give before a sample is coded.
struct Prediction {
    unsigned sez;  // SEZ, 15-bit word: the sixth-order (zeros) part
    unsigned se;   // SE, 15-bit word: the signal estimate
    unsigned y;    // Y, 13 bits: the quantizer scale factor
};

Prediction Predict(const State& s) {
    // FMULT and ACCUM.
    unsigned sezi = 0;
    for (int n = 0; n < 6; ++n) sezi += Fmult(s.b[n], s.dq[n]);
    sezi &= 65535;
    const unsigned sei = (sezi + Fmult(s.a1, s.sr1) + Fmult(s.a2, s.sr2)) & 65535;
    Prediction p;
    p.sez = sezi >> 1;
    p.se = sei >> 1;
    // LIMA and MIX.
    const unsigned al = s.ap >= 256 ? 64 : s.ap >> 2;
    const unsigned dif = (s.yu + 16384 - (s.yl >> 6)) & 16383;
    const unsigned difs = dif >> 13;
    const unsigned difm = difs == 0 ? dif : (16384 - dif) & 8191;
    const unsigned prodm = (difm * al) >> 6;
    const unsigned prod = difs == 0 ? prodm : (16384 - prodm) & 16383;
    p.y = ((s.yl >> 6) + prod) & 8191;
    return p;
}

// A 15-bit two's complement word widened to 16 bits.
unsigned Widen15(unsigned w) { return (w >> 14) == 0 ? w : w + 32768; }

// RECONST, ADDA and ANTILOG: the quantized difference DQ of code i, as a sign and a 15-bit
// magnitude.
void Reconstruct(const RateTables& t, int rate, unsigned i, unsigned y, unsigned* dqs, unsigned* dqmag) {
    *dqs = i >> (rate - 1);
    const unsigned dqln = Word(t.dqln[CodeMagnitude(i, rate)], 12);
    const unsigned dql = (dqln + (y >> 2)) & 4095;
    const unsigned ds = dql >> 11;
    const unsigned dex = (dql >> 7) & 15;
    const unsigned dqt = 128 + (dql & 127);
    // dex stays below 15 for any scale factor the adaptation can reach.
    *dqmag = ds ? 0 : dex <= 14 ? (dqt << 7) >> (14 - dex) : 32767;
}

// Everything after the code: reconstruction, scale-factor and speed-control adaptation,
// transition and tone detection and the predictor update. Returns SR, the reconstructed
// signal (16-bit word).
unsigned Update(State& s, const Prediction& p, const RateTables& t, int rate, unsigned i) {
    unsigned dqs, dqmag;
    Reconstruct(t, rate, i, p.y, &dqs, &dqmag);
    const unsigned dqi = dqs == 0 ? dqmag : (65536 - dqmag) & 65535;

    // ADDB and ADDC.
    const unsigned sr = (dqi + Widen15(p.se)) & 65535;
    const unsigned dqsez = (dqi + Widen15(p.sez)) & 65535;
    const unsigned pk0 = dqsez >> 15;
    const unsigned sigpk = dqsez == 0 ? 1 : 0;

    const unsigned mag = CodeMagnitude(i, rate);

    // FUNCTW, FILTD, LIMB and FILTE.
    const unsigned wi = Word(t.w[mag], 12);
    unsigned dif = ((wi << 5) + 131072 - p.y) & 131071;
    unsigned difsx = (dif >> 16) == 0 ? dif >> 5 : (dif >> 5) + 4096;
    const unsigned yut = (p.y + difsx) & 8191;
    const unsigned yup = yut < 544 ? 544 : yut > 5120 ? 5120 : yut;
    dif = (yup + ((1048576 - s.yl) >> 6)) & 16383;
    difsx = (dif >> 13) == 0 ? dif : dif + 507904;
    const unsigned ylp = (s.yl + difsx) & 524287;

    // TRANS, on the old YL and TD.
    const unsigned ylint = s.yl >> 15;
    const unsigned ylfrac = (s.yl >> 10) & 31;
    const unsigned thr1 = (32 + ylfrac) << ylint;
    const unsigned thr2 = ylint > 9 ? 31u << 10 : thr1;
    const unsigned dqthr = (thr2 + (thr2 >> 1)) >> 1;
    const unsigned tr = (dqmag > dqthr && s.td == 1) ? 1 : 0;

    // UPA2 and LIMC.
    const unsigned pks1 = pk0 ^ s.pk1;
    const unsigned pks2 = pk0 ^ s.pk2;
    const unsigned uga2a = pks2 == 0 ? 16384 : 114688;
    const unsigned a1s = s.a1 >> 15;
    const unsigned fa1 = a1s == 0 ? (s.a1 <= 8191 ? s.a1 << 2 : 8191u << 2)
                                  : (s.a1 >= 57345 ? (s.a1 << 2) & 131071 : 24577u << 2);
    const unsigned fa = pks1 == 1 ? fa1 : (131072 - fa1) & 131071;
    const unsigned uga2b = (uga2a + fa) & 131071;
    const unsigned uga2 = sigpk == 1 ? 0 : (uga2b >> 16) == 0 ? uga2b >> 7 : (uga2b >> 7) + 64512;
    const unsigned ula2 = (s.a2 >> 15) == 0 ? (65536 - (s.a2 >> 7)) & 65535
                                            : (65536 - ((s.a2 >> 7) + 65024)) & 65535;
    const unsigned a2t = (s.a2 + ((uga2 + ula2) & 65535)) & 65535;
    unsigned a2p = a2t;
    if (a2t >= 32768 && a2t <= 53248) a2p = 53248;
    else if (a2t >= 12288 && a2t < 32768) a2p = 12288;

    // UPA1 and LIMD.
    const unsigned uga1 = sigpk == 1 ? 0 : pks1 == 0 ? 192 : 65344;
    const unsigned ula1 = a1s == 0 ? (65536 - (s.a1 >> 8)) & 65535 : (65536 - ((s.a1 >> 8) + 65280)) & 65535;
    const unsigned a1t = (s.a1 + ((uga1 + ula1) & 65535)) & 65535;
    const int a1ul = 15360 - Signed(a2p, 16);
    int a1p = Signed(a1t, 16);
    if (a1p > a1ul) a1p = a1ul;
    else if (a1p < -a1ul) a1p = -a1ul;

    // UPB and XOR: leak 2^-8 (2^-9 at 40 kbit/s), step towards the sign agreement.
    unsigned bp[6];
    for (int n = 0; n < 6; ++n) {
        const unsigned shift = rate == G726::Rate40kBits ? 9 : 8;
        const unsigned ext = shift == 9 ? 65408 : 65280;  // sign bits above the shifted word
        const unsigned ulb = (s.b[n] >> 15) == 0 ? (65536 - (s.b[n] >> shift)) & 65535
                                                 : (65536 - ((s.b[n] >> shift) + ext)) & 65535;
        const unsigned dqns = (s.dq[n] >> 10) & 1;
        const unsigned ugb = dqmag == 0 ? 0 : (dqs ^ dqns) == 0 ? 128 : 65408;
        bp[n] = (s.b[n] + ((ugb + ulb) & 65535)) & 65535;
    }

    // TONE on the new A2, then TRIGB.
    const unsigned tdp = (a2p >= 32768 && a2p < 53760) ? 1 : 0;
    if (tr) {
        s.a1 = s.a2 = 0;
        for (unsigned& bn : s.b) bn = 0;
    } else {
        s.a1 = Word(a1p, 16);
        s.a2 = a2p;
        for (int n = 0; n < 6; ++n) s.b[n] = bp[n];
    }
    s.td = tr ? 0 : tdp;

    // FUNCTF, FILTA, FILTB, SUBTC, FILTC and TRIGA.
    const unsigned fi = Word(t.f[mag], 3);
    dif = ((fi << 9) + 8192 - s.dms) & 8191;
    difsx = (dif >> 12) == 0 ? dif >> 5 : (dif >> 5) + 3840;
    const unsigned dmsp = (difsx + s.dms) & 4095;
    dif = ((fi << 11) + 32768 - s.dml) & 32767;
    difsx = (dif >> 14) == 0 ? dif >> 7 : (dif >> 7) + 16128;
    const unsigned dmlp = (difsx + s.dml) & 16383;
    dif = ((dmsp << 2) + 32768 - dmlp) & 32767;
    const unsigned difm = (dif >> 14) == 0 ? dif : (32768 - dif) & 16383;
    const unsigned dthr = dmlp >> 3;
    const unsigned ax = (p.y >= 1536 && difm < dthr && tdp == 0) ? 0 : 1;
    dif = ((ax << 9) + 2048 - s.ap) & 2047;
    difsx = (dif >> 10) == 0 ? dif >> 4 : (dif >> 4) + 896;
    const unsigned app = (difsx + s.ap) & 1023;
    s.ap = tr ? 256 : app;
    s.dms = dmsp;
    s.dml = dmlp;
    s.yu = yup;
    s.yl = ylp;

    // The delay line: FLOATA and FLOATB.
    for (int n = 5; n > 0; --n) s.dq[n] = s.dq[n - 1];
    s.dq[0] = ToFloat(dqs, dqmag);
    s.sr2 = s.sr1;
    const unsigned srs = sr >> 15;
    s.sr1 = ToFloat(srs, srs == 0 ? sr : (65536 - sr) & 32767);
    s.pk2 = s.pk1;
    s.pk1 = pk0;
    return sr;
}

// The 14-bit two's complement input word of a G.711 code or a 16-bit sample.
unsigned InputWord(int law, unsigned input) {
    int sl;
    if (law == G726::PCM16) sl = static_cast<int16_t>(input & 0xFFFF) >> 2;
    else if (law == G726::ALaw) sl = G711::ALawDecode(static_cast<unsigned char>(input)) >> 2;
    else sl = G711::ULawDecode(static_cast<unsigned char>(input)) >> 2;
    return Word(sl, 14);
}

// The code of the difference between a 14-bit input word and the estimate (SUBTA, LOG,
// SUBTB, QUAN).
unsigned CodeOf(const RateTables& t, int rate, unsigned sl, const Prediction& p) {
    const unsigned sli = (sl >> 13) == 0 ? sl : 49152 + sl;
    const unsigned d = (sli + 65536 - Widen15(p.se)) & 65535;
    unsigned ds, dln;
    LogDifference(d, p.y, &ds, &dln);
    return Quantize(t, rate, ds, dln);
}

// COMPRESS: the reconstructed signal to a G.711 code of the law.
unsigned char Compress(int law, unsigned sr) {
    // COMPRESS works on sign and 15-bit magnitude: the word 0x8000 has magnitude 0 and stands
    // for the smallest negative level.
    if (sr == 0x8000) return law == G726::ALaw ? 0x55 : 0x7F;
    const int v = Signed(sr, 16);
    if (law == G726::ALaw) return G711::ALawEncode(static_cast<short int>(std::clamp(v, -8192, 8191) * 4));
    // mu-law codes the magnitude (-1 is the level of -2, not the negative zero); the largest
    // magnitudes all take the top level.
    const int m = std::clamp(v, -8191, 8191);
    return G711::ULawEncode(static_cast<short int>(m < 0 ? m * 4 - 1 : m * 4));
}

// SYNC: the synchronous coding adjustment. The G.711 code is coded again; when that gives
// another code than i, the G.711 code moves one level towards the value i stands for.
unsigned char SyncAdjust(const RateTables& t, int law, int rate, unsigned char sp, unsigned i, const Prediction& p) {
    const unsigned id = CodeOf(t, rate, InputWord(law, sp), p);
    if (id == i) return sp;
    const unsigned bias = 1u << (rate - 1);  // codes in order of their value
    const bool lower = (id ^ bias) > (i ^ bias);
    if (law == G726::ALaw) {
        if (lower) {
            if (sp & 0x80) return sp == 0xD5 ? 0x55 : static_cast<unsigned char>(((sp ^ 0x55) - 1) ^ 0x55);
            return sp == 0x2A ? 0x2A : static_cast<unsigned char>(((sp ^ 0x55) + 1) ^ 0x55);
        }
        if (sp & 0x80) return sp == 0xAA ? 0xAA : static_cast<unsigned char>(((sp ^ 0x55) + 1) ^ 0x55);
        return sp == 0x55 ? 0xD5 : static_cast<unsigned char>(((sp ^ 0x55) - 1) ^ 0x55);
    }
    if (lower) {
        if (sp & 0x80) return sp == 0xFF ? 0x7E : static_cast<unsigned char>(sp + 1);
        return sp == 0x00 ? 0x00 : static_cast<unsigned char>(sp - 1);
    }
    if (sp & 0x80) return sp == 0x80 ? 0x80 : static_cast<unsigned char>(sp - 1);
    return sp == 0x7F ? 0xFE : static_cast<unsigned char>(sp + 1);
}

// One input coded on the state, and one code decoded: the single forms of G726 below, and the
// buffer forms' loops, which keep the state in its word form from the first input to the last
// (an exported member may be interposed in a shared library, so the compiler calls it out of
// line, and each call would load and store the state again).
unsigned EncodeOne(State& s, const RateTables& t, int law, int rate, unsigned input) {
    const Prediction p = Predict(s);
    const unsigned i = CodeOf(t, rate, InputWord(law, input), p);
    Update(s, p, t, rate, i);
    return i;
}

unsigned DecodeOne(State& s, const RateTables& t, int law, int rate, unsigned code) {
    const unsigned i = code & ((1u << rate) - 1);
    const Prediction p = Predict(s);
    const unsigned sr = Update(s, p, t, rate, i);
    if (law == G726::PCM16) {
        // LIMO: the 14-bit output, on the 16-bit scale.
        return static_cast<unsigned>(std::clamp(Signed(sr, 16), -8192, 8191) * 4);
    }
    return SyncAdjust(t, law, rate, Compress(law, sr), i, p);
}

}  // namespace

void G726::Reset() {
    A1 = A2 = AP = 0;
    for (int32_t& b : B) b = 0;
    DML = DMS = 0;
    for (int32_t& dq : DQ) dq = 32;
    PK1 = PK2 = 0;
    SR1 = SR2 = 32;
    TD = 0;
    YL = 34816;
    YU = 544;
}

void G726::SetLaw(Law value) {
    if (ValidLaw(value)) law = value;
}

void G726::SetRate(Rate value) {
    if (ValidRate(value)) rate = value;
}


unsigned int G726::Encode(unsigned int input) {
    if (!ValidLaw(law) || !ValidRate(rate)) return 0;
    State s(*this);
    const unsigned i = EncodeOne(s, kTables[rate - Rate16kBits], law, rate, input);
    s.Store(*this);
    return i;
}

unsigned int G726::Decode(unsigned int code) {
    if (!ValidLaw(law) || !ValidRate(rate)) return 0;
    State s(*this);
    const unsigned value = DecodeOne(s, kTables[rate - Rate16kBits], law, rate, code);
    s.Store(*this);
    return value;
}

unsigned int G726::Encode(void* dst, int dstBitOffset, const void* src, unsigned int srcSize) {
    if (dstBitOffset < 0 || !ValidLaw(law) || !ValidRate(rate)) return 0;
    auto* out = static_cast<unsigned char*>(dst) + dstBitOffset / 8;
    unsigned bit = static_cast<unsigned>(dstBitOffset % 8);
    const auto* in = static_cast<const unsigned char*>(src);
    const unsigned count = law == PCM16 ? srcSize / 2 : srcSize;
    const unsigned bits = static_cast<unsigned>(rate);
    const RateTables& t = kTables[rate - Rate16kBits];
    State s(*this);
    for (unsigned n = 0; n < count; ++n) {
        unsigned input;
        if (law == PCM16) {
            uint16_t sample;
            std::memcpy(&sample, in + 2 * n, sizeof sample);
            input = sample;
        } else {
            input = in[n];
        }
        const unsigned code = EncodeOne(s, t, law, rate, input);
        *out = static_cast<unsigned char>((*out & ((1u << bit) - 1)) | (code << bit));
        bit += bits;
        if (bit >= 8) {
            bit -= 8;
            ++out;
            if (bit > 0) *out = static_cast<unsigned char>(code >> (bits - bit));
        }
    }
    if (count > 0) s.Store(*this);
    return count * bits;
}

unsigned int G726::Decode(void* dst, const void* src, int srcBitOffset, unsigned int srcBits) {
    if (srcBitOffset < 0 || !ValidLaw(law) || !ValidRate(rate)) return 0;
    const auto* in = static_cast<const unsigned char*>(src) + srcBitOffset / 8;
    unsigned bit = static_cast<unsigned>(srcBitOffset % 8);
    auto* out = static_cast<unsigned char*>(dst);
    const unsigned bits = static_cast<unsigned>(rate);
    const RateTables& t = kTables[rate - Rate16kBits];
    State s(*this);
    unsigned written = 0;
    for (unsigned left = srcBits; left >= bits; left -= bits) {
        unsigned code = *in >> bit;
        if (bit + bits > 8) code |= static_cast<unsigned>(in[1]) << (8 - bit);
        bit += bits;
        if (bit >= 8) {
            bit -= 8;
            ++in;
        }
        const unsigned value = DecodeOne(s, t, law, rate, code);
        if (law == PCM16) {
            const auto sample = static_cast<uint16_t>(value);
            std::memcpy(out + written, &sample, sizeof sample);
            written += 2;
        } else {
            out[written++] = static_cast<unsigned char>(value);
        }
    }
    if (written > 0) s.Store(*this);
    return written;
}
