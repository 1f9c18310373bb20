// Raw Deflate encoding: the input is cut into segments of 1 MiB, each found
// by greedy matching over hash chains and written as one dynamic-Huffman
// block, or as stored blocks when the dynamic block would be larger than the
// segment allows. The block's exact size is computed from its code lengths
// before anything is written, so the fall-back starts at the very bit where
// the dynamic block would have begun.
#include "kor/Utils/UCompressor.h"
#include "kor/Utils/UCompressor_Constants.h"
#include "kor/Utils/USize.h"

#include "kor/Utils/UBytes.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace kor {

namespace {

typedef uint64_t u64;
typedef uint32_t u32;
typedef uint16_t u16;
typedef unsigned char u8;

constexpr u32 SEGMENT_SIZE = 1048576;
constexpr u32 WINDOW = 32768;
constexpr u32 EMPTY = 32768; // marks an empty hash-chain entry
constexpr u32 HASH_MASK = 0x7FFF;
constexpr unsigned MAX_CANDIDATES = 127;
constexpr unsigned GOOD_ENOUGH = 32; // a match longer than this ends the search
constexpr unsigned MAX_MATCH = 258;
constexpr unsigned MAX_STORED = 65535;

// Symbol of each match length (0 to 28 for 257 to 285) and of each distance.
struct SymbolMaps
{
    u8 length[MAX_MATCH + 1];
    u8 distanceLow[256];  // distances 1 to 256, by distance - 1
    u8 distanceHigh[256]; // distances 257 to 32768, by (distance - 1) >> 7

    constexpr SymbolMaps() : length(), distanceLow(), distanceHigh()
    {
        for (unsigned len = 3; len <= MAX_MATCH; ++len)
        {
            unsigned s = 0;
            while (s + 1 < 29 && deflate::k_lengthBase[s + 1] <= len)
                ++s;
            length[len] = u8(s);
        }
        for (unsigned d = 1; d <= 256; ++d)
            distanceLow[d - 1] = Distance(d);
        for (unsigned i = 2; i < 256; ++i)
            distanceHigh[i] = Distance((i << 7) + 1);
    }

    static constexpr u8 Distance(unsigned d)
    {
        unsigned s = 0;
        while (s + 1 < 30 && deflate::k_distanceBase[s + 1] <= d)
            ++s;
        return u8(s);
    }
};

constexpr SymbolMaps k_maps;

inline unsigned DistanceSymbol(u32 d)
{
    return d <= 256 ? k_maps.distanceLow[d - 1] : k_maps.distanceHigh[(d - 1) >> 7];
}

// Number of equal leading bytes of a and b, up to maxLen.
inline unsigned MatchLength(const u8* a, const u8* b, unsigned maxLen)
{
    unsigned len = 0;
    // Little-endian loads: the lowest differing bit lies in the first differing byte.
    while (len + 8 <= maxLen)
    {
        const u64 x = LoadLE64(a + len) ^ LoadLE64(b + len);
        if (x)
            return len + (CountTrailingZeros64(x) >> 3);
        len += 8;
    }
    while (len < maxLen && a[len] == b[len])
        ++len;
    return len;
}

u32 ReverseBits(u32 value, unsigned bits)
{
    u32 result = 0;
    for (unsigned i = 0; i < bits; ++i)
    {
        result = (result << 1) | (value & 1);
        value >>= 1;
    }
    return result;
}

// One node of a code tree: leaves carry symbols, internal nodes 288, the root 289.
struct TreeNode
{
    u32 symbol;
    u32 weight;
    int left;
    int right;
};

// True when a comes before b in (weight, symbol) descending order.
inline bool Before(const TreeNode& a, const TreeNode& b)
{
    return a.weight > b.weight || (a.weight == b.weight && a.symbol > b.symbol);
}

// Shell sort with gaps 3 then 1 (not stable; its tie order shapes the codes).
void SortNodes(int* list, unsigned count, const TreeNode* nodes)
{
    static const unsigned gaps[2] = { 3, 1 };
    for (unsigned gap : gaps)
        for (unsigned i = gap; i < count; ++i)
        {
            const int t = list[i];
            unsigned j = i;
            while (j >= gap && Before(nodes[t], nodes[list[j - gap]]))
            {
                list[j] = list[j - gap];
                j -= gap;
            }
            list[j] = t;
        }
}

// Huffman code lengths no longer than 'limit' and canonical codes (stored bit
// reversed, for a writer that fills bytes from the least significant end).
// When the plain tree is too deep the frequencies are flattened step by step
// (largest lowered, smallest raised) and the tree rebuilt.
void BuildCode(const u32* freq, unsigned symbols, unsigned limit, u8* lengths, u16* codes)
{
    memset(lengths, 0, symbols);
    TreeNode nodes[2 * 288];
    int list[288];
    u32 listWeight[288];
    unsigned n = 0;
    for (unsigned s = 0; s < symbols; ++s)
        if (freq[s])
        {
            nodes[n] = TreeNode{ s, freq[s], -1, -1 };
            list[n] = int(n);
            ++n;
        }
    if (n == 0)
        return;
    if (n == 1)
    {
        lengths[nodes[0].symbol] = 1;
        codes[nodes[0].symbol] = 0;
        return;
    }
    SortNodes(list, n, nodes);
    for (unsigned i = 0; i < n; ++i)
        listWeight[i] = nodes[list[i]].weight;

    for (;;)
    {
        int work[288];
        for (unsigned i = 0; i < n; ++i)
        {
            nodes[list[i]].weight = listWeight[i];
            work[i] = list[i];
        }
        unsigned count = n;
        unsigned next = n;
        while (count > 2)
        {
            const int right = work[count - 1];
            const int left = work[count - 2];
            nodes[next] = TreeNode{ 288, nodes[left].weight + nodes[right].weight, left, right };
            work[count - 2] = int(next++);
            --count;
            SortNodes(work, count, nodes);
        }
        const int root = int(next);
        nodes[root] = TreeNode{ 289, nodes[work[0]].weight + nodes[work[1]].weight, work[1], work[0] };

        // Depth of every leaf (leaves are nodes 0 to n - 1).
        unsigned maxDepth = 0;
        int stack[2 * 288];
        unsigned depth[2 * 288 + 1];
        unsigned top = 0;
        stack[top++] = root;
        depth[root] = 0;
        while (top)
        {
            const int node = stack[--top];
            if (node < int(n))
            {
                lengths[nodes[node].symbol] = u8(depth[node] > 255 ? 255 : depth[node]);
                if (depth[node] > maxDepth)
                    maxDepth = depth[node];
                continue;
            }
            depth[nodes[node].left] = depth[node] + 1;
            depth[nodes[node].right] = depth[node] + 1;
            stack[top++] = nodes[node].left;
            stack[top++] = nodes[node].right;
        }
        if (maxDepth <= limit)
            break;

        // Lower the leading run of equal largest weights to the next smaller
        // value, raise the trailing run of equal smallest to the next larger.
        unsigned j = 0;
        while (j < n && listWeight[j] == listWeight[0])
            ++j;
        if (j < n)
            for (unsigned i = 0; i < j; ++i)
                listWeight[i] = listWeight[j];
        int k = int(n) - 1;
        while (k >= 0 && listWeight[k] == listWeight[n - 1])
            --k;
        if (k >= 0)
            for (unsigned i = unsigned(k) + 1; i < n; ++i)
                listWeight[i] = listWeight[k];
    }

    // Canonical codes in ascending (length, symbol) order.
    u32 code = 0;
    unsigned codeLength = 0;
    for (unsigned len = 1; len <= limit; ++len)
        for (unsigned s = 0; s < symbols; ++s)
            if (lengths[s] == len)
            {
                code <<= (len - codeLength);
                codeLength = len;
                codes[s] = u16(ReverseBits(code, len));
                ++code;
            }
}

struct BitWriter
{
    UArray<u8>* array;
    u8* base;
    size_t pos;
    size_t capacity;
    u64 acc;        // bits not yet stored, from the least significant end
    unsigned count; // below 32 between calls

    // Room for 'bytes' more bytes (and a word of slack), grown by the array rule.
    void Ensure(u64 bytes)
    {
        const u64 need = u64(pos) + bytes + 8;
        if (need <= capacity)
            return;
        if (need > CONTAINER_LIMIT)
            RaiseBadAlloc(__LINE__, __FILE__, "kor::Compress", "output size out of range");
        u64 grown = 2 * u64(pos);
        if (grown < need)
            grown = need;
        grown = (grown + 63) & ~u64(63);
        if (grown > CONTAINER_LIMIT)
            grown = need;
        array->m_arrayNum = int(pos);
        array->SetMax(int(grown));
        base = array->m_array;
        capacity = size_t(grown);
    }

    inline void Put(u32 bits, unsigned n)
    {
        acc |= u64(bits) << count;
        count += n;
        if (count >= 32)
        {
            const u32 word = u32(acc);
            base[pos] = u8(word);
            base[pos + 1] = u8(word >> 8);
            base[pos + 2] = u8(word >> 16);
            base[pos + 3] = u8(word >> 24);
            pos += 4;
            acc >>= 32;
            count -= 32;
        }
    }

    // Pads the current byte with zero bits and stores every pending byte.
    void AlignToByte()
    {
        while (count > 0)
        {
            base[pos++] = u8(acc);
            acc >>= 8;
            count = count > 8 ? count - 8 : 0;
        }
        acc = 0;
    }

    // Bit index within the current byte.
    unsigned BitInByte() const { return count & 7; }
};

void WriteStoredBlocks(BitWriter& w, const u8* data, u32 n, bool lastOfStream)
{
    w.Ensure(u64(n) + 5 * (u64(n) / MAX_STORED + 1));
    do
    {
        const u32 len = n < MAX_STORED ? n : MAX_STORED;
        n -= len;
        w.Put((lastOfStream && n == 0) ? 1 : 0, 1);
        w.Put(0, 2);
        w.AlignToByte();
        w.base[w.pos] = u8(len);
        w.base[w.pos + 1] = u8(len >> 8);
        w.base[w.pos + 2] = u8(~len);
        w.base[w.pos + 3] = u8(~len >> 8);
        memcpy(w.base + w.pos + 4, data, len);
        w.pos += 4 + len;
        data += len;
    } while (n > 0);
}

} // namespace

struct CompressorPolicy_Deflate::Scratch
{
    u32 tokens[SEGMENT_SIZE + 1];
    u32 head[WINDOW];
    u32 prev[WINDOW];
    u32 litFreq[288];
    u32 distFreq[32];
};

namespace {

typedef CompressorPolicy_Deflate::Scratch Scratch;

// Greedy matching over hash chains for a segment of n >= 4 bytes. Fills the
// token words (literal byte; match length + 257 then distance; 256 at the end)
// and counts the symbol frequencies. Returns the number of words.
u32 Tokenize(const u8* d, u32 n, Scratch& s)
{
    u32* const head = s.head;
    u32* const prev = s.prev;
    u32* const tokens = s.tokens;
    u32* const litFreq = s.litFreq;
    u32* const distFreq = s.distFreq;
    for (u32 i = 0; i < WINDOW; ++i)
    {
        head[i] = EMPTY;
        prev[i] = EMPTY;
    }
    memset(litFreq, 0, sizeof(s.litFreq));
    memset(distFreq, 0, sizeof(s.distFreq));

    u32 t = 0;
    u32 h = (u32(d[0]) << 5) ^ d[1];
    u32 k = 0;
    while (k < n - 3)
    {
        h = ((h << 5) ^ d[k + 2]) & HASH_MASK;
        u32 p = head[h];
        unsigned bestLen = 0;
        u32 bestDist = 0;
        if (p != EMPTY)
        {
            const unsigned maxLen = (k + MAX_MATCH < n) ? MAX_MATCH : n - 1 - k;
            const u8* const cur = d + k;
            for (unsigned candidate = 0; candidate < MAX_CANDIDATES; ++candidate)
            {
                if (k - p >= WINDOW)
                    break;
                const u8* const c = d + p;
                // A candidate can only win if it also matches at bestLen.
                if (c[bestLen] == cur[bestLen] && c[0] == cur[0])
                {
                    const unsigned len = MatchLength(c, cur, maxLen);
                    if (len >= 3 && len > bestLen)
                    {
                        bestLen = len;
                        bestDist = k - p;
                        if (bestLen > GOOD_ENOUGH || bestLen >= maxLen)
                            break;
                    }
                }
                const u32 next = prev[p & HASH_MASK];
                if (next == EMPTY)
                    break;
                p = next;
            }
        }
        if (bestLen)
        {
            tokens[t++] = bestLen + 257;
            tokens[t++] = bestDist;
            ++litFreq[257 + k_maps.length[bestLen]];
            ++distFreq[DistanceSymbol(bestDist)];
            prev[k & HASH_MASK] = head[h];
            head[h] = k;
            // The covered positions join the chains. Positions from n - 3 on are
            // never searched from, so they are left out (their hash would need
            // bytes past the segment).
            u32 end = k + bestLen;
            if (end > n - 3)
                end = n - 3;
            for (u32 j = k + 1; j < end; ++j)
            {
                h = ((h << 5) ^ d[j + 2]) & HASH_MASK;
                prev[j & HASH_MASK] = head[h];
                head[h] = j;
            }
            k += bestLen;
        }
        else
        {
            tokens[t++] = d[k];
            ++litFreq[d[k]];
            prev[k & HASH_MASK] = head[h];
            head[h] = k;
            ++k;
        }
    }
    for (; k < n; ++k)
    {
        tokens[t++] = d[k];
        ++litFreq[d[k]];
    }
    tokens[t++] = 256;
    ++litFreq[256];
    return t;
}

// Code-length symbols of a dynamic block header with their extra-bit values.
struct LengthCodes
{
    u8 symbol[288 + 32];
    u8 extra[288 + 32];
    unsigned count;
};

// Run-length codes the hlit literal/length lengths followed by the hdist
// distance lengths. A run looks two places ahead in its own alphabet, repeats
// a non-zero length only after that length has appeared once, and never runs
// from one alphabet into the other.
void RunLengthCode(const u8* litLen, unsigned hlit, const u8* distLen, unsigned hdist, LengthCodes& out)
{
    const unsigned total = hlit + hdist;
    auto at = [&](unsigned k) {
        return k < hlit ? litLen[k] : distLen[k - hlit];
    };
    // Entry j of the same alphabet as position k (literal/length entries past
    // hlit are 0).
    auto same = [&](unsigned k, unsigned j) {
        return k < hlit ? litLen[j] : distLen[j - hlit];
    };
    out.count = 0;
    auto emitRun = [&](u8 value, unsigned run, unsigned k) {
        if (run < 3)
        {
            // Cannot happen with the start rule; kept so the header stays valid.
            for (unsigned i = k + 1 - run; i <= k; ++i)
            {
                out.symbol[out.count] = at(i);
                out.extra[out.count++] = 0;
            }
        }
        else if (value != 0)
        {
            out.symbol[out.count] = 16;
            out.extra[out.count++] = u8(run - 3);
        }
        else if (run > 10)
        {
            out.symbol[out.count] = 18;
            out.extra[out.count++] = u8(run - 11);
        }
        else
        {
            out.symbol[out.count] = 17;
            out.extra[out.count++] = u8(run - 3);
        }
    };
    unsigned run = 0;
    for (unsigned k = 0; k < total; ++k)
    {
        const u8 value = at(k);
        if (run == 0)
        {
            if (total >= 3 && k < total - 3 && same(k, k + 1) == value && same(k, k + 2) == value &&
                (value == 0 || (k > 0 && at(k - 1) == value)))
                run = 1;
            else
            {
                out.symbol[out.count] = value;
                out.extra[out.count++] = 0;
            }
            continue;
        }
        ++run;
        if (k == total - 1 || k + 1 == hlit || (value == 0 && run > 137) || (value != 0 && run > 5) ||
            at(k + 1) != value)
        {
            emitRun(value, run, k);
            run = 0;
        }
    }
}

// Writes one segment as a dynamic block, or as stored blocks when the dynamic
// block would take more than 'limit' bytes.
void EncodeSegment(BitWriter& w, const u8* data, u32 n, bool final, u32 limit, Scratch& s)
{
    Tokenize(data, n, s);

    u8 litLen[288];
    u16 litCode[288];
    u8 distLen[32];
    u16 distCode[32];
    BuildCode(s.litFreq, 288, 15, litLen, litCode);
    BuildCode(s.distFreq, 32, 15, distLen, distCode);
    unsigned hlit = 258;
    for (unsigned i = 288; i > 258; --i)
        if (litLen[i - 1])
        {
            hlit = i;
            break;
        }
    unsigned hdist = 2;
    for (unsigned i = 32; i > 2; --i)
        if (distLen[i - 1])
        {
            hdist = i;
            break;
        }

    LengthCodes rle;
    RunLengthCode(litLen, hlit, distLen, hdist, rle);
    u32 clFreq[19] = {};
    for (unsigned i = 0; i < rle.count; ++i)
        ++clFreq[rle.symbol[i]];
    u8 clLen[19];
    u16 clCode[19];
    BuildCode(clFreq, 19, 7, clLen, clCode);
    unsigned hclen = 19;
    while (hclen > 5 && clLen[deflate::k_codeLengthOrder[hclen - 1]] == 0)
        --hclen;

    // Exact size of the block in bits.
    static const u8 clExtraBits[19] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7 };
    u64 bits = 3 + 5 + 5 + 4 + 3 * u64(hclen);
    for (unsigned i = 0; i < rle.count; ++i)
        bits += clLen[rle.symbol[i]] + clExtraBits[rle.symbol[i]];
    for (unsigned i = 0; i < 286; ++i)
        bits += u64(s.litFreq[i]) * litLen[i];
    for (unsigned i = 0; i < 29; ++i)
        bits += u64(s.litFreq[257 + i]) * deflate::k_lengthExtra[i];
    for (unsigned i = 0; i < 30; ++i)
        bits += u64(s.distFreq[i]) * (distLen[i] + deflate::k_distanceExtra[i]);
    const u64 blockBytes = (w.BitInByte() + bits + 7) / 8;
    if (blockBytes > limit)
    {
        WriteStoredBlocks(w, data, n, final);
        return;
    }

    w.Ensure(blockBytes);
    w.Put(final ? 1 : 0, 1);
    w.Put(2, 2);
    w.Put(hlit - 257, 5);
    w.Put(hdist - 1, 5);
    w.Put(hclen - 4, 4);
    for (unsigned i = 0; i < hclen; ++i)
        w.Put(clLen[deflate::k_codeLengthOrder[i]], 3);
    for (unsigned i = 0; i < rle.count; ++i)
    {
        const unsigned sym = rle.symbol[i];
        w.Put(clCode[sym] | (u32(rle.extra[i]) << clLen[sym]), clLen[sym] + clExtraBits[sym]);
    }

    const u32* t = s.tokens;
    for (;;)
    {
        const u32 word = *t++;
        if (word < 256)
        {
            w.Put(litCode[word], litLen[word]);
            continue;
        }
        if (word == 256)
        {
            w.Put(litCode[256], litLen[256]);
            break;
        }
        const unsigned len = word - 257;
        const unsigned ls = k_maps.length[len];
        const unsigned lsym = 257 + ls;
        w.Put(litCode[lsym] | (u32(len - deflate::k_lengthBase[ls]) << litLen[lsym]),
              litLen[lsym] + deflate::k_lengthExtra[ls]);
        const u32 dist = *t++;
        const unsigned ds = DistanceSymbol(dist);
        w.Put(distCode[ds] | (u32(dist - deflate::k_distanceBase[ds]) << distLen[ds]),
              distLen[ds] + deflate::k_distanceExtra[ds]);
    }
}

} // namespace

CompressorPolicy_Deflate::CompressorPolicy_Deflate() : m_scratch(nullptr)
{}

CompressorPolicy_Deflate::~CompressorPolicy_Deflate()
{
    delete m_scratch;
}

bool CompressorPolicy_Deflate::Encode(const unsigned char* in, unsigned int length, UArray<unsigned char>& out)
{
    if (length == 0)
        return false;
    if (!m_scratch)
    {
        m_scratch = new (std::nothrow) Scratch;
        if (!m_scratch)
            RaiseBadAlloc(__LINE__, __FILE__, "kor::Compress", "out of memory");
    }

    const u64 reserve = u64(length) + 5 * (u64(length) / WINDOW) + 5;
    if (reserve > CONTAINER_LIMIT)
        RaiseBadAlloc(__LINE__, __FILE__, "kor::Compress", "output size out of range");
    out.m_arrayNum = 0;
    if (u64(out.m_arrayMax) < reserve)
        out.SetMax(int(reserve));

    BitWriter w;
    w.array = &out;
    w.base = out.m_array;
    w.pos = 0;
    w.capacity = size_t(out.m_arrayMax);
    w.acc = 0;
    w.count = 0;

    u32 remaining = length;
    while (remaining > SEGMENT_SIZE)
    {
        EncodeSegment(w, in, SEGMENT_SIZE, false, SEGMENT_SIZE, *m_scratch);
        in += SEGMENT_SIZE;
        remaining -= SEGMENT_SIZE;
    }
    if (remaining < 4)
        WriteStoredBlocks(w, in, remaining, true);
    else
        EncodeSegment(w, in, remaining, true, remaining, *m_scratch);
    w.AlignToByte();
    out.m_arrayNum = int(w.pos);
    return true;
}

bool Compress(const unsigned char* in, unsigned int length, UCompressor& compressor, UArray<unsigned char>& out)
{
    return compressor.Encode(in, length, out);
}

} // namespace kor
