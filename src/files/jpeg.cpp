// The JPEG decoder: baseline, extended (8-bit) and progressive Huffman-coded frames of one (grey)
// or three (Y, Cb, Cr) components, after a JFIF APP0 or an Exif APP1 segment, restart intervals in
// every scan. Huffman decoding with a 9-bit lookup before the per-length limits, dequantisation and a
// separable single-precision inverse DCT per block into component planes (sequential scans block by
// block, progressive ones from coefficients kept until the end of the image), then chroma by
// replication and the colour conversion. Every length, table id, run and size is checked before it
// is used; when the data ends inside the picture, what was decoded stays and the rest is black.
#include "files/jpeg.h"

#include "files/file.h"
#include "files/files_local.h"
#include "base/log.h"
#include "base/mem.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::uint8_t JPEG_OutputBGR = 1;

// Largest component plane or output picture accepted.
static constexpr std::uint64_t JPEG_MaxBytes = 1u << 28;

// Zig-zag index to natural (row * 8 + column) index.
static constexpr std::uint8_t JPEG_ZigZag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

struct TJpegHuffman {
    bool defined;
    std::uint8_t counts[17];  // codes of each length 1..16
    std::uint8_t values[256];
    std::int32_t total;
    std::int32_t mincode[17], maxcode[17], valptr[17];  // maxcode -1: no code of that length
    std::uint16_t fast[512];  // by the next 9 bits: length << 8 | value; 0 when longer
};

struct TJpegComponent {
    std::int32_t id, h, v, qt, dc, ac;
    std::int32_t predictor;
    std::uint8_t *plane;
    std::int32_t planeWidth, planeHeight;  // whole MCUs: (MCUs across x H x 8) x (MCUs down x V x 8)
    std::int32_t blocksWide, blocksHigh;   // the component's own blocks: what a scan of it alone codes
    std::int16_t *coefficients;            // progressive: 64 per block of the plane, zig-zag order
    std::uint8_t *reached;                 // progressive: 1 for each block that a scan has decoded
    bool complete;                         // sequential: a scan of it has decoded all its blocks
};

struct TJpegState {
    const std::uint8_t *data;
    std::uint32_t size, position;
    bool pastEnd;
    std::uint32_t restart;
    std::uint8_t quant[4][64];  // zig-zag order, as stored
    bool quantDefined[4];
    TJpegHuffman dcTable[4], acTable[4];
    TJpegComponent comp[3];
    std::int32_t components;  // 1 (grey) or 3 (Y, Cb, Cr)
    bool progressive;
    std::int32_t width, height, hmax, vmax, mcusAcross, mcusDown, mcuTotal;
    bool scanned;     // a scan has begun: the planes exist
    bool decoded;     // at least one block has been decoded
    bool cutShort;    // the data ended where a scan needed more
    std::int32_t scans;
    // The scan being decoded: its components (indices into comp), spectral band, approximation bits
    // (progressive) and the blocks left in an end-of-band run.
    std::int32_t scanCount, scanComp[3], ss, se, ah, al;
    std::uint32_t eobRun;
    // Bit reader: bits most significant first; `padded` zero bits stand in after a marker or the
    // end of the data and must never be consumed.
    std::uint64_t bits;
    std::int32_t bitCount, padded, marker;  // marker: the byte after 0xFF that stopped filling, -1 none
};

// Every step's line; the log adds its own line end, so surrounding line feeds are dropped and
// empty lines are not written.
static void JPEG_Log(const char *format, ...) OS_PRINTF(1, 2);
static void JPEG_Log(const char *format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    char *start = text;
    while (*start == '\n')
        start++;
    std::size_t n = std::strlen(start);
    while (n && start[n - 1] == '\n')
        start[--n] = 0;
    if (n)
        LOG_Message("%s", start);
}

static int JPEG_Byte(TJpegState *s)
{
    if (s->position >= s->size) {
        if (!s->pastEnd)
            JPEG_Log("Error - JPEG decoder has gone past end of file\n");
        s->pastEnd = true;
        return 0;
    }
    return s->data[s->position++];
}

static int JPEG_Word(TJpegState *s)
{
    int hi = JPEG_Byte(s);
    return (hi << 8) | JPEG_Byte(s);
}

// The next byte without taking it, -1 at the end.
static int JPEG_Peek(const TJpegState *s)
{
    return s->position < s->size ? s->data[s->position] : -1;
}

// Reads a marker: 0xFF (fill bytes 0xFF allowed) and its code; -1 after the error lines.
static int JPEG_Marker(TJpegState *s)
{
    int b = JPEG_Byte(s);
    if (b != 0xFF) {
        JPEG_Log("Error - expected byte 0xFF, found 0x%02X\n", b);
        JPEG_Log("Error - a marker was expected, but not found\n");
        return -1;
    }
    do
        b = JPEG_Byte(s);
    while (b == 0xFF && !s->pastEnd);
    return s->pastEnd ? -1 : b;
}

// Skips a marker segment of unknown use.
static bool JPEG_Skip(TJpegState *s, int code)
{
    int length = JPEG_Word(s);
    JPEG_Log("Found unrecognised marker (0x%02X) of length %d. Skipping\n\n", code, length);
    if (length < 2 || s->pastEnd) {
        JPEG_Log("Error - marker segment of length %d is invalid\n", length);
        return false;
    }
    std::uint32_t left = s->size - s->position;
    s->position += static_cast<std::uint32_t>(length - 2) < left ? static_cast<std::uint32_t>(length - 2) : left;
    return true;
}

static bool JPEG_ReadQuant(TJpegState *s)
{
    JPEG_Log("Found Quantisation tables of length %0d\n", JPEG_Word(s));
    while (JPEG_Peek(s) != 0xFF) {
        if (JPEG_Peek(s) < 0) {
            JPEG_Byte(s);
            return false;
        }
        int b = JPEG_Byte(s), pq = b >> 4, tq = b & 15;
        if (pq != 0) {
            JPEG_Log("Error - quantisation table must be 8 bits, found a Pq of %0d\n", pq);
            return false;
        }
        if (tq > 3) {
            JPEG_Log("Error - quantisation table id must be in range 0 to 3, found %0d\n", tq);
            return false;
        }
        JPEG_Log("Found quantisation table %0d\n", tq);
        for (int i = 0; i < 64; i++)
            s->quant[tq][i] = static_cast<std::uint8_t>(JPEG_Byte(s));
        s->quantDefined[tq] = true;
    }
    JPEG_Log("\n");
    return !s->pastEnd;
}

// Code sizes and codes (T.81 C.1, C.2), the per-length limits (F.16) and the 9-bit lookup.
static void JPEG_BuildHuffman(TJpegHuffman *t)
{
    std::int32_t code = 0, k = 0;
    std::memset(t->fast, 0, sizeof t->fast);
    for (int length = 1; length <= 16; length++) {
        if (t->counts[length]) {
            t->valptr[length] = k;
            t->mincode[length] = code;
            for (int i = 0; i < t->counts[length]; i++, k++, code++)
                if (length <= 9 && code < (1 << length)) {
                    int shift = 9 - length;
                    for (int j = 0; j < (1 << shift); j++)
                        t->fast[(code << shift) | j] = static_cast<std::uint16_t>((length << 8) | t->values[k]);
                }
            t->maxcode[length] = code - 1;
        } else {
            t->maxcode[length] = -1;
        }
        code <<= 1;
    }
}

static bool JPEG_ReadHuffman(TJpegState *s)
{
    JPEG_Log("Found Huffman tables of length %0d\n", JPEG_Word(s));
    while (JPEG_Peek(s) != 0xFF) {
        if (JPEG_Peek(s) < 0) {
            JPEG_Byte(s);
            return false;
        }
        int b = JPEG_Byte(s), tc = b >> 4, th = b & 15;
        if (tc > 1) {
            JPEG_Log("Error - table class can only have a value of 0 or 1, found %0d\n", tc);
            return false;
        }
        if (th > 3) {
            JPEG_Log("Error - Huffman table id must be in range 0 to 3, found %0d\n", th);
            return false;
        }
        JPEG_Log(tc == 0 ? "Found DC Huffman table %0d\n" : "Found AC Huffman table %0d\n", th);
        TJpegHuffman *t = tc == 0 ? &s->dcTable[th] : &s->acTable[th];
        t->total = 0;
        for (int i = 1; i <= 16; i++) {
            t->counts[i] = static_cast<std::uint8_t>(JPEG_Byte(s));
            t->total += t->counts[i];
        }
        if (t->total > 256) {
            JPEG_Log("Error - Huffman table has %0d values, at most 256 allowed\n", t->total);
            return false;
        }
        for (int i = 0; i < t->total; i++)
            t->values[i] = static_cast<std::uint8_t>(JPEG_Byte(s));
        JPEG_BuildHuffman(t);
        t->defined = true;
    }
    JPEG_Log("\n");
    return !s->pastEnd;
}

static bool JPEG_ReadRestart(TJpegState *s)
{
    JPEG_Word(s);
    s->restart = static_cast<std::uint32_t>(JPEG_Word(s));
    JPEG_Log("Found restart interval marker, set to %0d\n\n", static_cast<int>(s->restart));
    return !s->pastEnd;
}

static void JPEG_ResetBits(TJpegState *s)
{
    s->bits = 0;
    s->bitCount = s->padded = 0;
    s->marker = -1;
}

// Tops the bit buffer up to more than 56 bits. A stuffed 0xFF 0x00 is one data byte; any other
// byte after 0xFF is a marker, which is left in the input while zero bits stand in for data.
static void JPEG_Fill(TJpegState *s)
{
    while (s->bitCount <= 56) {
        std::uint32_t b = 0;
        if (s->marker < 0 && s->position < s->size) {
            b = s->data[s->position];
            if (b != 0xFF) {
                s->position++;
            } else if (s->position + 1 < s->size && s->data[s->position + 1] == 0) {
                s->position += 2;
            } else {
                s->marker = s->position + 1 < s->size ? s->data[s->position + 1] : 0x100;
                b = 0;
                s->padded += 8;
            }
        } else {
            s->padded += 8;
        }
        s->bits |= static_cast<std::uint64_t>(b) << (56 - s->bitCount);
        s->bitCount += 8;
    }
}

// A failure line of the entropy decoder; none once the data has ended (the picture is kept then).
static void JPEG_Fault(const TJpegState *s, const char *line)
{
    if (!s->cutShort)
        JPEG_Log("%s", line);
}

// Takes n bits (0..16); false after the error lines when they would reach past the data. When the
// data itself has ended (no marker in the way), the scan is cut short: no lines then.
static bool JPEG_Take(TJpegState *s, int n, std::uint32_t *value)
{
    if (s->bitCount < 32)
        JPEG_Fill(s);
    if (s->bitCount - n < s->padded) {
        if (s->marker >= 0 && s->marker != 0x100) {
            JPEG_Log("Error - get bit expected a stuffed byte of 0, found 0x%X\n", s->marker);
            JPEG_Log("Error - get bit failed\n");
        } else {
            s->cutShort = true;
        }
        return false;
    }
    *value = n ? static_cast<std::uint32_t>(s->bits >> (64 - n)) : 0;
    s->bits <<= n;
    s->bitCount -= n;
    return true;
}

// The next symbol of table t; -1 after the error lines.
static int JPEG_Symbol(TJpegState *s, const TJpegHuffman *t)
{
    if (s->bitCount < 32)
        JPEG_Fill(s);
    std::uint32_t value;
    if (std::uint32_t e = t->fast[s->bits >> 55]) {
        if (!JPEG_Take(s, static_cast<int>(e >> 8), &value)) {
            JPEG_Fault(s, "Error - Huffman decode failed\n");
            return -1;
        }
        return static_cast<int>(e & 255);
    }
    std::uint32_t top = static_cast<std::uint32_t>(s->bits >> 48);
    for (int length = 1; length <= 16; length++) {
        std::int32_t code = static_cast<std::int32_t>(top >> (16 - length));
        if (t->maxcode[length] >= 0 && code <= t->maxcode[length] && code >= t->mincode[length]) {
            std::int32_t index = t->valptr[length] + code - t->mincode[length];
            if (index >= t->total || !JPEG_Take(s, length, &value))
                break;
            return t->values[index];
        }
    }
    // Past the data's end a code may simply be missing its last bits.
    if (s->bitCount - s->padded < 16 && (s->marker < 0 || s->marker == 0x100))
        s->cutShort = true;
    JPEG_Fault(s, "Error - Huffman decode failed\n");
    return -1;
}

// Receives s bits and extends them to a signed value (T.81 F.12).
static bool JPEG_Receive(TJpegState *s, int n, std::int32_t *value)
{
    std::uint32_t v;
    if (!JPEG_Take(s, n, &v)) {
        JPEG_Fault(s, "Error - receive failed\n");
        return false;
    }
    std::int32_t x = static_cast<std::int32_t>(v);
    if (n && x < (1 << (n - 1)))
        x += static_cast<std::int32_t>((~0u) << n) + 1;
    *value = x;
    return true;
}

// The cosine basis of the 8-point inverse transform: C(u) / 2 * cos((2x + 1) u pi / 16).
// Four floats operated on together (GCC and Clang vector extension); two make a row of 8.
typedef float TJpegFloat4 __attribute__((vector_size(16)));
typedef std::int32_t TJpegInt4 __attribute__((vector_size(16)));
struct TJpegRow {
    TJpegFloat4 lo, hi;
};
static_assert(sizeof(TJpegRow) == 8 * sizeof(float));

struct TJpegBasis {
    float m[8][8];       // [x][u]
    TJpegRow rows[8];    // [u], lanes x: the same values
    TJpegBasis()
    {
        for (int x = 0; x < 8; x++)
            for (int u = 0; u < 8; u++) {
                m[x][u] = static_cast<float>((u == 0 ? std::sqrt(0.5) : 1.0) / 2.0 *
                                             std::cos((2 * x + 1) * u * M_PI / 16.0));
                reinterpret_cast<float *>(&rows[u])[x] = m[x][u];
            }
    }
};
static const TJpegBasis JPEG_Basis;

// Four samples: + 128, clamped to 0..255, the fraction dropped.
static inline void JPEG_Store(TJpegFloat4 v, std::uint8_t *out)
{
    const TJpegFloat4 zero = {0, 0, 0, 0}, top = {255, 255, 255, 255};
    v += 128.0f;
    v = v < zero ? zero : v;
    v = v > top ? top : v;
    TJpegInt4 n = __builtin_convertvector(v, TJpegInt4);
    out[0] = static_cast<std::uint8_t>(n[0]);
    out[1] = static_cast<std::uint8_t>(n[1]);
    out[2] = static_cast<std::uint8_t>(n[2]);
    out[3] = static_cast<std::uint8_t>(n[3]);
}

// Transforms a block of dequantised coefficients (natural 8 x 8 layout) into 8 x 8 samples at `out`;
// acZero: only block[0] may be non-zero.
static inline void JPEG_Transform(const float *block, bool acZero, std::uint8_t *out, std::int32_t stride)
{
    const float (*m)[8] = JPEG_Basis.m;
    if (acZero) {
        // Only the DC term: every sample is m[x][0] * (m[y][0] * DC), the same float operations as
        // the full sums below, and m[.][0] is one constant.
        float sum = m[0][0] * (m[0][0] * block[0]) + 128.0f;
        std::uint8_t value = sum <= 0.0f ? 0 : sum >= 255.0f ? 255 : static_cast<std::uint8_t>(sum);
        for (int y = 0; y < 8; y++, out += stride)
            std::memset(out, value, 8);
        return;
    }
    // Columns first, then rows; each sum runs over its index in increasing order, four outputs at a
    // time (mul then add per lane, never fused, so every lane gets the scalar sum exactly).
    TJpegRow tmp[8];
    const TJpegRow *in = reinterpret_cast<const TJpegRow *>(block);
    for (int y = 0; y < 8; y++) {
        TJpegRow acc = {};
        for (int v = 0; v < 8; v++) {
            const float f = m[y][v];
            acc.lo += f * in[v].lo;
            acc.hi += f * in[v].hi;
        }
        tmp[y] = acc;
    }
    for (int y = 0; y < 8; y++, out += stride) {
        const float *row = reinterpret_cast<const float *>(&tmp[y]);
        TJpegRow acc = {};
        for (int u = 0; u < 8; u++) {
            const float t = row[u];
            acc.lo += JPEG_Basis.rows[u].lo * t;
            acc.hi += JPEG_Basis.rows[u].hi * t;
        }
        JPEG_Store(acc.lo, out);
        JPEG_Store(acc.hi, out + 4);
    }
}

// Decodes one block's coefficients of a sequential scan, dequantises and transforms them into 8 x 8
// samples at `out`.
static bool JPEG_Block(TJpegState *s, TJpegComponent *c, std::uint8_t *out, std::int32_t stride)
{
    // Coefficients are dequantised as they arrive, straight into the natural 8 x 8 layout.
    alignas(16) float block[64] = {};
    const std::uint8_t *q = s->quant[c->qt];
    bool acZero = true;
    int t = JPEG_Symbol(s, &s->dcTable[c->dc]);
    std::int32_t value = 0;
    if (t > 16) {
        JPEG_Log("Error - DC difference of %0d bits is invalid\n", t);
        return false;
    }
    if (t < 0 || !JPEG_Receive(s, t, &value))
        return false;
    // Unsigned addition: a damaged file may push the predictor round without undefined behaviour.
    c->predictor = static_cast<std::int32_t>(static_cast<std::uint32_t>(c->predictor) + static_cast<std::uint32_t>(value));
    block[0] = static_cast<float>(static_cast<std::int64_t>(c->predictor) * q[0]);
    for (int k = 1;;) {
        int rs = JPEG_Symbol(s, &s->acTable[c->ac]);
        if (rs < 0)
            return false;
        int r = rs >> 4, n = rs & 15;
        if (n) {
            k += r;
            if (k > 63) {
                JPEG_Log("Error - a run carries the coefficient index past 63\n");
                return false;
            }
            if (!JPEG_Receive(s, n, &value))
                return false;
            int at = JPEG_ZigZag[k];
            block[at] = static_cast<float>(static_cast<std::int64_t>(value) * q[k]);
            acZero = false;
            if (k == 63)
                break;
            k++;
        } else if (r == 15) {
            k += 16;
            if (k > 64) {
                JPEG_Log("Error - a run carries the coefficient index past 63\n");
                return false;
            }
            if (k == 64)
                break;
        } else {
            break;
        }
    }
    JPEG_Transform(block, acZero, out, stride);
    return true;
}

// Progressive scans (T.81 G.1.2) keep each block's coefficients, zig-zag order, until the end of the
// image. The first bits of a DC coefficient, or one more bit of it.
static bool JPEG_DcScanBlock(TJpegState *s, TJpegComponent *c, std::int16_t *coef)
{
    if (s->ah) {
        std::uint32_t bit;
        if (!JPEG_Take(s, 1, &bit))
            return false;
        if (bit)
            coef[0] = static_cast<std::int16_t>(coef[0] | (1 << s->al));
        return true;
    }
    int t = JPEG_Symbol(s, &s->dcTable[c->dc]);
    std::int32_t value = 0;
    if (t > 16) {
        JPEG_Log("Error - DC difference of %0d bits is invalid\n", t);
        return false;
    }
    if (t < 0 || !JPEG_Receive(s, t, &value))
        return false;
    c->predictor = static_cast<std::int32_t>(static_cast<std::uint32_t>(c->predictor) + static_cast<std::uint32_t>(value));
    coef[0] = static_cast<std::int16_t>(static_cast<std::uint32_t>(c->predictor) << s->al);
    return true;
}

// The end-of-band run of the symbol r/0 (r < 15): 2^r blocks with r more bits, this one included.
static bool JPEG_EobRun(TJpegState *s, int r)
{
    std::uint32_t extra = 0;
    if (r && !JPEG_Take(s, r, &extra)) {
        JPEG_Fault(s, "Error - receive failed\n");
        return false;
    }
    s->eobRun = (1u << r) + extra;
    return true;
}

// The first bits of the band Ss..Se of AC coefficients.
static bool JPEG_AcFirstBlock(TJpegState *s, TJpegComponent *c, std::int16_t *coef)
{
    if (s->eobRun) {
        s->eobRun--;
        return true;
    }
    for (int k = s->ss; k <= s->se;) {
        int rs = JPEG_Symbol(s, &s->acTable[c->ac]);
        if (rs < 0)
            return false;
        int r = rs >> 4, n = rs & 15;
        if (n == 0) {
            if (r < 15) {
                if (!JPEG_EobRun(s, r))
                    return false;
                s->eobRun--;
                break;
            }
            k += 16;  // sixteen zeros
            continue;
        }
        k += r;
        if (k > s->se) {
            JPEG_Log("Error - a run carries the coefficient index past %0d\n", s->se);
            return false;
        }
        std::int32_t value;
        if (!JPEG_Receive(s, n, &value))
            return false;
        coef[k++] = static_cast<std::int16_t>(static_cast<std::uint32_t>(value) << s->al);
    }
    return true;
}

// One more bit of the band Ss..Se: a correction bit for every coefficient already non-zero, and new
// coefficients of +-2^Al among the zero ones (the order of T.81 G.1.2.3).
static bool JPEG_AcRefineBlock(TJpegState *s, TJpegComponent *c, std::int16_t *coef)
{
    const std::int32_t p1 = 1 << s->al, m1 = -p1;
    std::uint32_t bit;
    int k = s->ss;
    if (s->eobRun == 0) {
        for (; k <= s->se; k++) {
            int rs = JPEG_Symbol(s, &s->acTable[c->ac]);
            if (rs < 0)
                return false;
            int r = rs >> 4, n = rs & 15;
            std::int32_t value = 0;
            if (n) {
                if (n != 1) {
                    JPEG_Log("Error - a refined coefficient of %0d bits is invalid\n", n);
                    return false;
                }
                if (!JPEG_Take(s, 1, &bit))
                    return false;
                value = bit ? p1 : m1;
            } else if (r != 15) {
                if (!JPEG_EobRun(s, r))
                    return false;
                break;  // the rest of the band is refined below
            }
            // Pass the non-zero coefficients (each takes its correction bit) and r zero ones; the new
            // coefficient, if any, lands on the zero after them.
            for (; k <= s->se; k++) {
                std::int16_t &x = coef[k];
                if (x != 0) {
                    if (!JPEG_Take(s, 1, &bit))
                        return false;
                    if (bit && (x & p1) == 0)
                        x = static_cast<std::int16_t>(x >= 0 ? x + p1 : x + m1);
                } else if (r-- == 0) {
                    break;
                }
            }
            if (value) {
                if (k > s->se) {
                    JPEG_Log("Error - a run carries the coefficient index past %0d\n", s->se);
                    return false;
                }
                coef[k] = static_cast<std::int16_t>(value);
            }
        }
    }
    if (s->eobRun) {
        for (; k <= s->se; k++) {
            std::int16_t &x = coef[k];
            if (x == 0)
                continue;
            if (!JPEG_Take(s, 1, &bit))
                return false;
            if (bit && (x & p1) == 0)
                x = static_cast<std::int16_t>(x >= 0 ? x + p1 : x + m1);
        }
        s->eobRun--;
    }
    return true;
}

// Transforms the kept coefficients of every block a scan reached; the others stay black.
static void JPEG_FinishProgressive(TJpegState *s)
{
    for (int i = 0; i < s->components; i++) {
        TJpegComponent &c = s->comp[i];
        const std::uint8_t *q = s->quant[c.qt];
        const std::int32_t across = c.planeWidth / 8, down = c.planeHeight / 8;
        const std::uint8_t black = i == 0 ? 0 : 128;
        for (std::int32_t by = 0; by < down; by++)
            for (std::int32_t bx = 0; bx < across; bx++) {
                std::size_t index = static_cast<std::size_t>(by) * across + bx;
                std::uint8_t *out = c.plane + static_cast<std::size_t>(by) * 8 * c.planeWidth + bx * 8;
                if (!c.reached[index]) {
                    for (int y = 0; y < 8; y++)
                        std::memset(out + static_cast<std::size_t>(y) * c.planeWidth, black, 8);
                    continue;
                }
                const std::int16_t *coef = c.coefficients + index * 64;
                alignas(16) float block[64] = {};
                bool acZero = true;
                block[0] = static_cast<float>(static_cast<std::int64_t>(coef[0]) * q[0]);
                for (int k = 1; k < 64; k++)
                    if (coef[k]) {
                        block[JPEG_ZigZag[k]] = static_cast<float>(static_cast<std::int64_t>(coef[k]) * q[k]);
                        acZero = false;
                    }
                JPEG_Transform(block, acZero, out, c.planeWidth);
            }
    }
}

// Decodes the block at (block row, block column) of component c in the current scan.
static bool JPEG_Unit(TJpegState *s, TJpegComponent *c, std::int64_t row, std::int64_t column, std::int32_t m)
{
    std::int64_t y = row * 8, x = column * 8;
    if (y + 8 > c->planeHeight || x + 8 > c->planeWidth) {
        JPEG_Log("Error - MCU %0d lies outside the component plane\n", m);
        return false;
    }
    bool ok;
    if (!s->progressive) {
        ok = JPEG_Block(s, c, c->plane + y * c->planeWidth + x, c->planeWidth);
    } else {
        std::size_t index = static_cast<std::size_t>(row * (c->planeWidth / 8) + column);
        std::int16_t *coef = c->coefficients + index * 64;
        ok = s->ss == 0 ? JPEG_DcScanBlock(s, c, coef)
             : s->ah == 0 ? JPEG_AcFirstBlock(s, c, coef) : JPEG_AcRefineBlock(s, c, coef);
        if (ok)
            c->reached[index] = 1;
    }
    if (!ok) {
        JPEG_Fault(s, "Error - decode DCT coefficients failed\n");
        return false;
    }
    s->decoded = true;
    return true;
}

// MCU m of the scan, `across` MCUs a row: with one component it is one block of it, otherwise V rows
// of H blocks of each component in turn.
static bool JPEG_Mcu(TJpegState *s, std::int32_t m, std::int32_t across)
{
    std::int32_t row = m / across, column = m % across;
    if (s->scanCount == 1)
        return JPEG_Unit(s, &s->comp[s->scanComp[0]], row, column, m);
    for (int i = 0; i < s->scanCount; i++) {
        TJpegComponent &c = s->comp[s->scanComp[i]];
        for (int by = 0; by < c.v; by++)
            for (int bx = 0; bx < c.h; bx++)
                if (!JPEG_Unit(s, &c, static_cast<std::int64_t>(row) * c.v + by,
                               static_cast<std::int64_t>(column) * c.h + bx, m))
                    return false;
    }
    return true;
}

// The restart marker after an interval: the bit reader must hold nothing but the last byte's
// padding, and the marker must be RSTn with the expected n. The data ending here cuts the scan short.
static bool JPEG_Restart(TJpegState *s, int *expected)
{
    if (s->bitCount - s->padded >= 8) {
        JPEG_Log("Error - a marker was expected, but not found\n");
        return false;
    }
    JPEG_ResetBits(s);
    if (s->position >= s->size) {
        s->cutShort = true;
        return false;
    }
    int b = JPEG_Byte(s);
    if (b != 0xFF) {
        JPEG_Log("Error - expected byte 0xFF, found 0x%02X\n", b);
        JPEG_Log("Error - a marker was expected, but not found\n");
        return false;
    }
    do
        b = JPEG_Byte(s);
    while (b == 0xFF && !s->pastEnd);
    if (s->pastEnd) {
        s->cutShort = true;
        return false;
    }
    if (b < 0xD0 || b > 0xD7) {
        JPEG_Log("Error - expected an RSTm marker, found 0x%02X\n", b);
        return false;
    }
    if (b - 0xD0 != *expected) {
        JPEG_Log("Error - expected restart marker RST%0d, found RST%0d\n", *expected, b - 0xD0);
        return false;
    }
    *expected = (*expected + 1) & 7;
    for (TJpegComponent &c : s->comp)
        c.predictor = 0;
    s->eobRun = 0;
    return true;
}

static const char *const JPEG_Names[3] = {"Y ", "Cb", "Cr"};

// A scan count beyond any real progression: every scan may visit every block, so this bounds the work.
static constexpr std::int32_t JPEG_MaxScans = 1000;

// The planes (and for progressive files the coefficients) at the first scan, black until decoded.
static bool JPEG_Planes(TJpegState *s)
{
    // Every block takes at least two bits of a sequential file (a DC and an AC code) and one of a
    // progressive file (its first DC code), so the data left bounds the blocks before any is taken.
    std::int64_t blocks = 0;
    for (int i = 0; i < s->components; i++)
        blocks += static_cast<std::int64_t>(s->comp[i].blocksWide) * s->comp[i].blocksHigh;
    if (blocks > (s->progressive ? 8 : 4) * static_cast<std::int64_t>(s->size - s->position)) {
        JPEG_Log("Error - the scan data is too short for %0d MCUs\n", s->mcuTotal);
        return false;
    }
    for (int i = 0; i < s->components; i++) {
        TJpegComponent &c = s->comp[i];
        std::int64_t w = static_cast<std::int64_t>(s->mcusAcross) * c.h * 8;
        std::int64_t h = static_cast<std::int64_t>(s->mcusDown) * c.v * 8;
        bool fits = w * h <= static_cast<std::int64_t>(JPEG_MaxBytes);
        c.plane = fits ? static_cast<std::uint8_t *>(std::malloc(static_cast<std::size_t>(w * h))) : nullptr;
        if (!c.plane) {
            JPEG_Log("Error - insufficient memory to hold decoded %s component\n", i == 0 ? "Y" : JPEG_Names[i]);
            return false;
        }
        c.planeWidth = static_cast<std::int32_t>(w);
        c.planeHeight = static_cast<std::int32_t>(h);
        c.predictor = 0;
        if (!s->progressive) {
            std::memset(c.plane, i == 0 ? 0 : 128, static_cast<std::size_t>(w * h));
            continue;
        }
        c.coefficients =
            static_cast<std::int16_t *>(std::calloc(static_cast<std::size_t>(w * h), sizeof(std::int16_t)));
        c.reached = static_cast<std::uint8_t *>(std::calloc(static_cast<std::size_t>(w * h / 64), 1));
        if (!c.coefficients || !c.reached) {
            JPEG_Log("Error - insufficient memory to hold the coefficients of the %s component\n",
                     i == 0 ? "Y" : JPEG_Names[i]);
            return false;
        }
    }
    s->scanned = true;
    return true;
}

// The scan header's components: all of the frame's in its order, or some of them in that order.
static bool JPEG_ScanComponents(TJpegState *s, int count)
{
    int next = 0;
    for (int i = 0; i < count; i++) {
        int id = JPEG_Byte(s), at = next;
        if (count == s->components) {
            if (id != s->comp[i].id) {
                JPEG_Log("Error - expected a component id of %0d in the scan, found %0d\n", s->comp[i].id, id);
                return false;
            }
            at = i;
        } else {
            while (at < s->components && s->comp[at].id != id)
                at++;
            if (at == s->components) {
                JPEG_Log("Error - component id %0d of the scan is not in the frame, or out of order\n", id);
                return false;
            }
        }
        next = at + 1;
        s->scanComp[i] = at;
        int tables = JPEG_Byte(s);
        s->comp[at].dc = tables >> 4;
        s->comp[at].ac = tables & 15;
    }
    s->scanCount = count;
    return true;
}

// The scan header and its tables; false after the error lines.
static bool JPEG_ScanHeader(TJpegState *s)
{
    JPEG_Log("Found start of scan of length %0d\n", JPEG_Word(s));
    int count = JPEG_Byte(s);
    if (count < 1 || count > s->components) {
        JPEG_Log("Error - expected 1 to %0d components in the scan, found %0d\n", s->components, count);
        return false;
    }
    if (++s->scans > JPEG_MaxScans) {
        JPEG_Log("Error - more than %0d scans\n", JPEG_MaxScans);
        return false;
    }
    if (!JPEG_ScanComponents(s, count))
        return false;
    int ss = JPEG_Byte(s), se = JPEG_Byte(s), a = JPEG_Byte(s);
    s->ss = ss;
    s->se = se;
    s->ah = a >> 4;
    s->al = a & 15;
    // Which tables the scan uses: both in sequential files; the DC table for a progressive DC scan's
    // first bits, none for its refinement, the AC table for an AC band.
    bool needDc = !s->progressive || (ss == 0 && s->ah == 0), needAc = !s->progressive || ss > 0;
    for (int i = 0; i < count; i++) {
        TJpegComponent &c = s->comp[s->scanComp[i]];
        if (needDc && (c.dc > 3 || !s->dcTable[c.dc].defined)) {
            JPEG_Log("Error - DC Huffman table %0d has not been defined\n", c.dc);
            return false;
        }
        if (needAc && (c.ac > 3 || !s->acTable[c.ac].defined)) {
            JPEG_Log("Error - AC Huffman table %0d has not been defined\n", c.ac);
            return false;
        }
        JPEG_Log("%s - DC: %0d AC: %0d\n", JPEG_Names[s->scanComp[i]], c.dc, c.ac);
    }
    for (int i = 0; i < count; i++) {
        const TJpegComponent &c = s->comp[s->scanComp[i]];
        if (!s->quantDefined[c.qt]) {
            JPEG_Log("Error - quantisation table %0d has not been defined\n", c.qt);
            return false;
        }
    }
    if (!s->progressive) {
        if (ss != 0 || se != 63 || a != 0 || s->pastEnd) {
            JPEG_Log("Error - last 3 bytes of scan header have invalid values\n");
            return false;
        }
    } else if (se < ss || se > 63 || (ss == 0) != (se == 0) || (ss > 0 && count != 1) || s->ah > 13 ||
               s->al > 13 || s->pastEnd) {
        // A DC scan carries no AC band; an AC band belongs to one component.
        JPEG_Log("Error - progressive scan with Ss %0d, Se %0d, Ah %0d, Al %0d is invalid\n", ss, se, s->ah, s->al);
        return false;
    }
    return s->scanned || JPEG_Planes(s);
}

// A scan: its header, then its MCUs with the restart markers between intervals. False after the error
// lines, or with cutShort set when the data ends inside it.
static bool JPEG_Scan(TJpegState *s)
{
    if (!JPEG_ScanHeader(s))
        return false;
    // One component: its own blocks one by one. More: the frame's MCUs.
    const TJpegComponent &first = s->comp[s->scanComp[0]];
    std::int32_t across = s->scanCount == 1 ? first.blocksWide : s->mcusAcross;
    std::int32_t down = s->scanCount == 1 ? first.blocksHigh : s->mcusDown;
    std::int32_t total = across * down;
    JPEG_Log("MCU: H %0d, V: %0d, total: %0d\n", across, down, total);
    for (int i = 0; i < s->components; i++)
        s->comp[i].predictor = 0;
    s->eobRun = 0;
    JPEG_ResetBits(s);
    char dots[48];
    int dotCount = 0;
    int expected = 0;
    bool ok = true, mcuFailed = false;
    std::int32_t m = 0;
    for (; m < total && ok; m++) {
        if (total >= 40 && m % (total / 40) == 0 && dotCount < 47)
            dots[dotCount++] = '.';
        if (!JPEG_Mcu(s, m, across)) {
            ok = false;
            mcuFailed = true;
            break;
        }
        if (s->restart && (m + 1) % s->restart == 0 && m + 1 < total)
            ok = JPEG_Restart(s, &expected);
    }
    dots[dotCount] = 0;
    JPEG_Log("Decoding MCU %s\n", dots);
    if (s->cutShort) {
        JPEG_Log("The data ends in scan %0d after %0d of %0d MCUs\n", s->scans, m, total);
        return false;
    }
    if (!ok) {
        if (mcuFailed)
            JPEG_Log("Error - decoding MCU failed\n");
        return false;
    }
    if (s->bitCount - s->padded >= 8) {
        JPEG_Log("Error - a marker was expected, but not found\n");
        return false;
    }
    JPEG_ResetBits(s);
    for (int i = 0; i < s->scanCount && !s->progressive; i++)
        s->comp[s->scanComp[i]].complete = true;
    return true;
}

// Chroma by replication (each sample covers Hmax / H x Vmax / V pixels), then the conversion with
// the fraction dropped and the result clamped. A grey picture gives its sample in all three bytes.
static bool JPEG_Convert(TJpegState *s, TJpegPicture *out)
{
    std::uint64_t bytes = static_cast<std::uint64_t>(s->width) * s->height * 3;
    out->pixels = bytes <= JPEG_MaxBytes ? static_cast<std::uint8_t *>(std::malloc(bytes)) : nullptr;
    std::int32_t *columns = static_cast<std::int32_t *>(std::malloc(sizeof(std::int32_t) * 3 * s->width));
    if (!out->pixels || !columns) {
        JPEG_Log("Error - insufficient memory to hold the decoded picture\n");
        std::free(out->pixels);
        std::free(columns);
        out->pixels = nullptr;
        return false;
    }
    out->width = s->width;
    out->height = s->height;
    std::uint8_t *p = out->pixels;
    if (s->components == 1) {
        // One component: hmax and vmax are its own factors, so sample (x, y) is pixel (x, y).
        for (std::int32_t y = 0; y < s->height; y++) {
            const std::uint8_t *row = s->comp[0].plane + static_cast<std::size_t>(y) * s->comp[0].planeWidth;
            for (std::int32_t x = 0; x < s->width; x++, p += 3)
                p[0] = p[1] = p[2] = row[x];
        }
        std::free(columns);
        return true;
    }
    // The conversion factors, applied to Cb - 128 and Cr - 128.
    const TJpegFloat4 crR = {1.402f, 1.402f, 1.402f, 1.402f}, cbG = {0.34414f, 0.34414f, 0.34414f, 0.34414f},
                      crG = {0.71414f, 0.71414f, 0.71414f, 0.71414f}, cbB = {1.772f, 1.772f, 1.772f, 1.772f};
    for (int c = 0; c < 3; c++)
        for (std::int32_t x = 0; x < s->width; x++)
            columns[c * s->width + x] = x / (s->hmax / s->comp[c].h);
    const int rIndex = JPEG_OutputBGR ? 2 : 0, bIndex = 2 - rIndex;
    const TJpegFloat4 zero = {0, 0, 0, 0}, top = {255, 255, 255, 255};
    for (std::int32_t y = 0; y < s->height; y++) {
        const std::uint8_t *rows[3];
        for (int c = 0; c < 3; c++)
            rows[c] = s->comp[c].plane + static_cast<std::size_t>(y / (s->vmax / s->comp[c].v)) * s->comp[c].planeWidth;
        const std::int32_t *cy = columns, *cb = columns + s->width, *cr = columns + 2 * s->width;
        // Four pixels at a time; each lane does the float operations of one pixel in the same order.
        // The last group repeats its final pixel and writes only what belongs to the row.
        for (std::int32_t x = 0; x < s->width; x += 4) {
            TJpegFloat4 Y, b, r;
            for (int k = 0; k < 4; k++) {
                std::int32_t i = x + k < s->width ? x + k : s->width - 1;
                Y[k] = rows[0][cy[i]];
                b[k] = static_cast<float>(rows[1][cb[i]] - 128);
                r[k] = static_cast<float>(rows[2][cr[i]] - 128);
            }
            TJpegFloat4 R = Y + crR * r, G = Y - cbG * b - crG * r, B = Y + cbB * b;
            R = R < zero ? zero : R > top ? top : R;
            G = G < zero ? zero : G > top ? top : G;
            B = B < zero ? zero : B > top ? top : B;
            TJpegInt4 iR = __builtin_convertvector(R, TJpegInt4), iG = __builtin_convertvector(G, TJpegInt4),
                      iB = __builtin_convertvector(B, TJpegInt4);
            for (int k = 0; k < 4 && x + k < s->width; k++, p += 3) {
                p[rIndex] = static_cast<std::uint8_t>(iR[k]);
                p[1] = static_cast<std::uint8_t>(iG[k]);
                p[bIndex] = static_cast<std::uint8_t>(iB[k]);
            }
        }
    }
    std::free(columns);
    return true;
}

// The end of the decode, at the end-of-image marker or where the data ends after the first block.
static bool JPEG_Finish(TJpegState *s, TJpegPicture *out)
{
    if (s->progressive)
        JPEG_FinishProgressive(s);
    return JPEG_Convert(s, out);
}

// Frame types this decoder does not read, and what they need.
static const char *JPEG_FrameKind(int code)
{
    switch (code) {
    case 0xC3: return "lossless";
    case 0xC5: case 0xC6: case 0xC7: return "hierarchical (differential)";
    case 0xC9: return "arithmetic-coded sequential";
    case 0xCA: return "arithmetic-coded progressive";
    case 0xCB: return "arithmetic-coded lossless";
    case 0xCC: return "arithmetic coding conditioning";
    case 0xCD: case 0xCE: case 0xCF: return "arithmetic-coded hierarchical";
    default: return "reserved";
    }
}

static bool JPEG_Frame(TJpegState *s, TJpegPicture *out, int code)
{
    static const char *const kinds[3] = {"baseline", "extended sequential", "progressive"};
    JPEG_Log("Found start of %s DCT frame of length %0d\n", kinds[code - 0xC0], JPEG_Word(s));
    s->progressive = code == 0xC2;
    int precision = JPEG_Byte(s);
    if (precision != 8) {
        JPEG_Log("Error - 8 bit precision allowed only, found %0d (%0d-bit samples are not supported)\n", precision,
                 precision);
        return false;
    }
    s->height = JPEG_Word(s);
    s->width = JPEG_Word(s);
    JPEG_Log("Image dimensions: %0dx%0d\n", s->width, s->height);
    if (s->width == 0 || s->height == 0) {
        JPEG_Log("Error - image dimensions must not be 0\n");
        return false;
    }
    int count = JPEG_Byte(s);
    if (count != 1 && count != 3) {
        JPEG_Log("Error - 1 (grey) or 3 (Y, Cb, Cr) components allowed only, found %0d\n", count);
        return false;
    }
    s->components = count;
    static const char *const wrongId[3] = {
        "Error - the first component (Y) should have an id of 1, found %0d\n",
        "Error - the second component (Cb) should have an id of 2, found %0d\n",
        "Error - the third component (Cr) should have an id of 3, found %0d\n"};
    s->hmax = s->vmax = 1;
    for (int i = 0; i < count; i++) {
        TJpegComponent &c = s->comp[i];
        c.id = JPEG_Byte(s);
        // A grey picture's one component may carry any id.
        if (count == 3 && c.id != i + 1) {
            JPEG_Log(wrongId[i], c.id);
            return false;
        }
        int hv = JPEG_Byte(s);
        c.h = hv >> 4;
        c.v = hv & 15;
        c.qt = JPEG_Byte(s);
        JPEG_Log("%s - id: %0d, H: %0d, V: %0d, qt: %0d\n", JPEG_Names[i], c.id, c.h, c.v, c.qt);
        if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4) {
            JPEG_Log("Error - sampling factors must be 1 to 4, found H: %0d, V: %0d\n", c.h, c.v);
            return false;
        }
        if (c.qt > 3) {
            JPEG_Log("Error - quantisation table id must be in range 0 to 3, found %0d\n", c.qt);
            return false;
        }
        if (c.h > s->hmax)
            s->hmax = c.h;
        if (c.v > s->vmax)
            s->vmax = c.v;
    }
    // Replication needs whole ratios: otherwise a chroma plane is narrower than the picture needs.
    for (int i = 0; i < count; i++) {
        const TJpegComponent &c = s->comp[i];
        if (s->hmax % c.h || s->vmax % c.v) {
            JPEG_Log("Error - sampling factors %0dx%0d do not divide the largest %0dx%0d\n", c.h, c.v, s->hmax,
                     s->vmax);
            return false;
        }
    }
    s->mcusAcross = (s->width + 8 * s->hmax - 1) / (8 * s->hmax);
    s->mcusDown = (s->height + 8 * s->vmax - 1) / (8 * s->vmax);
    s->mcuTotal = s->mcusAcross * s->mcusDown;
    // A component's own size is the picture's scaled by H / Hmax and V / Vmax, rounded up (T.81 A.1.1).
    for (int i = 0; i < count; i++) {
        TJpegComponent &c = s->comp[i];
        std::int32_t w = (s->width * c.h + s->hmax - 1) / s->hmax, h = (s->height * c.v + s->vmax - 1) / s->vmax;
        c.blocksWide = (w + 7) / 8;
        c.blocksHigh = (h + 7) / 8;
    }
    JPEG_Log("\n");
    for (;;) {
        // After the first scan has begun, data that ends keeps the picture decoded so far.
        if (s->scanned && s->position >= s->size)
            break;
        code = JPEG_Marker(s);
        bool ok;
        switch (code) {
        case -1:
            ok = false;
            break;
        case 0xC4:
            if (!(ok = JPEG_ReadHuffman(s)))
                JPEG_Log("Error - reading Huffman tables failed\n");
            break;
        case 0xDB:
            if (!(ok = JPEG_ReadQuant(s)))
                JPEG_Log("Error - reading quantisation tables failed\n");
            break;
        case 0xDD:
            ok = JPEG_ReadRestart(s);
            break;
        case 0xDA:
            if (!(ok = JPEG_Scan(s)) && !s->cutShort)
                JPEG_Log("Error - decode scan failed\n");
            break;
        case 0xD9:
            JPEG_Log("\n");
            if (!s->scanned) {
                JPEG_Log("Error - end of image before any scan\n");
                return false;
            }
            return JPEG_Finish(s, out);
        default:
            ok = JPEG_Skip(s, code);
            break;
        }
        if (ok)
            continue;
        if (s->scanned && (s->cutShort || s->pastEnd))
            break;
        return false;
    }
    if (!s->decoded) {
        JPEG_Log("Error - the data ends before the first block\n");
        return false;
    }
    // A sequential picture whose every component was decoded whole lacks only its end marker.
    bool whole = !s->progressive;
    for (int i = 0; i < s->components; i++)
        whole = whole && s->comp[i].complete;
    if (whole) {
        JPEG_Log("The data ends without an end-of-image marker after the whole picture\n");
    } else {
        JPEG_Log("The data ends early: what was decoded is kept, the rest left black\n");
        out->cutShort = 1;
    }
    return JPEG_Finish(s, out);
}

static void JPEG_FreeState(TJpegState *s)
{
    for (TJpegComponent &c : s->comp) {
        std::free(c.plane);
        std::free(c.coefficients);
        std::free(c.reached);
        c.plane = nullptr;
        c.coefficients = nullptr;
        c.reached = nullptr;
    }
}

// Skips what remains of a segment of `length` bytes of which `used` have been read.
static void JPEG_SkipRest(TJpegState *s, int length, int used)
{
    std::uint32_t left = s->size - (s->position < s->size ? s->position : s->size);
    std::uint32_t rest = static_cast<std::uint32_t>(length - used);
    s->position += rest < left ? rest : left;
}

// The first segment: a JFIF APP0 or an Exif APP1.
static bool JPEG_FirstSegment(TJpegState *s)
{
    int code = JPEG_Marker(s);
    if (code < 0)
        return false;
    if (code != 0xE0 && code != 0xE1) {
        JPEG_Log("Error - expecting APP0 (JFIF) or APP1 (Exif) marker, instead found 0x%02X\n", code);
        return false;
    }
    int length = JPEG_Word(s);
    if (code == 0xE1) {
        JPEG_Log("Found APP1 marker of length %d\n", length);
        char id[6];
        for (char &ch : id)
            ch = static_cast<char>(JPEG_Byte(s));
        if (std::memcmp(id, "Exif", 5) != 0 || length < 8) {
            JPEG_Log("Error - not an Exif file\n");
            JPEG_Log("Error - first APP1 marker is invalid\n");
            return false;
        }
        JPEG_Log("Verified Exif format\n");
        JPEG_SkipRest(s, length, 8);
        JPEG_Log("\n");
        return true;
    }
    JPEG_Log("Found APP0 marker of length %d\n", length);
    char id[5];
    for (char &ch : id)
        ch = static_cast<char>(JPEG_Byte(s));
    if (std::memcmp(id, "JFIF", 5) != 0 || length < 9) {
        JPEG_Log("Error - not a JFIF file\n");
        JPEG_Log("Error - first APP0 marker is invalid\n");
        return false;
    }
    JPEG_Log("Verified JFIF format\n");
    int major = JPEG_Byte(s), minor = JPEG_Byte(s);
    JPEG_Log("JFIF version: %d.%02d\n", major, minor);
    JPEG_SkipRest(s, length, 9);
    JPEG_Log("\n");
    return true;
}

static bool JPEG_Run(TJpegState *s, TJpegPicture *out)
{
    int b = JPEG_Byte(s);
    if (b != 0xFF) {
        JPEG_Log("Error - expected byte 0xFF, found 0x%02X\n", b);
        JPEG_Log("Error - a marker was expected, but not found\n");
        return false;
    }
    b = JPEG_Byte(s);
    if (b != 0xD8) {
        JPEG_Log("Error - expecting SOI marker, instead found 0x%02X\n", b);
        return false;
    }
    if (!JPEG_FirstSegment(s))
        return false;
    for (;;) {
        int code = JPEG_Marker(s);
        bool ok;
        if (code < 0)
            return false;
        if (code >= 0xC0 && code <= 0xC2) {
            if (!JPEG_Frame(s, out, code)) {
                JPEG_Log("Error - decode frame failed\n");
                return false;
            }
            return true;
        }
        if ((code >= 0xC3 && code <= 0xCF) && code != 0xC4) {
            JPEG_Log("Error - this programme can not decode a frame of type 0x%X (%s)\n", code,
                     JPEG_FrameKind(code));
            return false;
        }
        if (code == 0xC4) {
            if (!(ok = JPEG_ReadHuffman(s)))
                JPEG_Log("Error - reading Huffman tables failed\n");
        } else if (code == 0xDB) {
            if (!(ok = JPEG_ReadQuant(s)))
                JPEG_Log("Error - reading quantisation tables failed\n");
        } else if (code == 0xDD) {
            ok = JPEG_ReadRestart(s);
        } else {
            ok = JPEG_Skip(s, code);
        }
        if (!ok)
            return false;
    }
}

int JPEG_Decode(TJpegState *state, const std::uint8_t *data, std::uint32_t size, TJpegPicture *out)
{
    if (!state || !data || !out)
        return 0;
    std::memset(state, 0, sizeof *state);
    state->data = data;
    state->size = size;
    state->marker = -1;
    out->width = out->height = 0;
    out->pixels = nullptr;
    out->cutShort = 0;
    bool ok = JPEG_Run(state, out);
    JPEG_FreeState(state);
    if (!ok) {
        JPEG_Log("Error decoding file\n");
        return 0;
    }
    return 1;
}

int JPEG_DecodeMemory(const std::uint8_t *data, std::uint32_t size, TJpegPicture *out)
{
    TJpegState *state = static_cast<TJpegState *>(std::malloc(sizeof(TJpegState)));
    if (!state) {
        JPEG_Log("Error - insufficient memory for the decoder\n");
        return 0;
    }
    int result = JPEG_Decode(state, data, size, out);
    std::free(state);
    return result;
}

int JPEG_DecodeFile(const char *path, TJpegPicture *out)
{
    std::uint32_t size = 0;
    std::uint8_t *data = FILE_ReadWhole(path, &size, "Can't load %s");
    if (!data)
        return 0;
    int result = JPEG_DecodeMemory(data, size, out);
    MEM_FreeMem(data);
    return result;
}

void JPEG_FreePicture(TJpegPicture *picture)
{
    if (!picture)
        return;
    std::free(picture->pixels);
    picture->pixels = nullptr;
}

TImage *JPG_Load(const char *path)
{
    if (!path) {
        LOG_Error("Openng a JPG with NULL filename");
        return nullptr;
    }
    LOG_Begin("Loading JPG File %s", path);
    JPEG_OutputBGR = 1;
    TJpegPicture picture = {};
    if (!JPEG_DecodeFile(path, &picture))
        return nullptr;
    TImage *image = static_cast<TImage *>(MEM_GetMem(sizeof(TImage)));
    if (!image) {
        LOG_Error("Error getting memory for TImage in JPG loading of %s", path);
        JPEG_FreePicture(&picture);
        return nullptr;
    }
    std::memset(image, 0, sizeof *image);
    image->width = static_cast<std::uint32_t>(picture.width);
    image->height = static_cast<std::uint32_t>(picture.height);
    image->pitch = image->width * 3;
    image->bpp = 24;
    image->bits = static_cast<std::uint8_t *>(MEM_GetMem(image->pitch * image->height));
    if (!image->bits) {
        LOG_Error("Error getting memory for Bits in JPG loading of %s", path);
        JPEG_FreePicture(&picture);
        IMAGE_Free(image);
        return nullptr;
    }
    LOG_Message("Width: %i Height: %i Color: %i", picture.width, picture.height, 24);
    // Damaged data the show goes on with: the person is told which file it is.
    if (picture.cutShort)
        LOG_Error("JPG file %s ends early: what was decoded is kept, the rest left black", path);
    std::memcpy(image->bits, picture.pixels, static_cast<std::size_t>(image->pitch) * image->height);
    JPEG_FreePicture(&picture);
    LOG_End();
    return image;
}
