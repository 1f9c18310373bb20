// Decompress against two second opinions: the bit-by-bit reference decoder
// (same result and same success or failure on every input, hand-built edge
// streams and random or damaged ones alike) and zlib's encoder (everything it
// writes must decode to the original bytes).
#include "kor/Utils/UCompressor.h"

#include "DeflateOracle.h"
#include "DeflateTestUtil.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using deflate_test::Bytes;
using deflate_test::ZlibDeflate;

// Writes a Deflate bit stream: fields least significant bit first, Huffman
// codes most significant bit first.
struct BitSink
{
    Bytes bytes;
    int bit = 0;

    void PutBit(int b)
    {
        if (bit == 0)
            bytes.push_back(0);
        bytes.back() |= (unsigned char)(b << bit);
        bit = (bit + 1) & 7;
    }
    void Put(unsigned value, int n)
    {
        for (int i = 0; i < n; ++i)
            PutBit((value >> i) & 1);
    }
    void PutCode(unsigned code, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            PutBit((code >> i) & 1);
    }
    void Align() { bit = 0; }
    // Fixed-code symbols.
    void PutFixed(unsigned symbol)
    {
        if (symbol < 144)
            PutCode(48 + symbol, 8);
        else if (symbol < 256)
            PutCode(400 + symbol - 144, 9);
        else if (symbol < 280)
            PutCode(symbol - 256, 7);
        else
            PutCode(192 + symbol - 280, 8);
    }
};

// Canonical codes for a set of lengths (running code doubled after each length).
std::vector<unsigned> CodesFor(const std::vector<int>& lengths)
{
    std::vector<unsigned> codes(lengths.size());
    unsigned code = 0;
    for (int len = 1; len <= 15; ++len)
    {
        for (size_t s = 0; s < lengths.size(); ++s)
            if (lengths[s] == len)
                codes[s] = code++;
        code <<= 1;
    }
    return codes;
}

// A dynamic block header: code-length code lengths by symbol, then the given
// code-length symbols with their extra values.
struct DynamicHeader
{
    int hlit, hdist;
    std::vector<int> precode; // 19 lengths, by symbol
    std::vector<std::pair<int, int>> sequence;

    void Write(BitSink& s) const
    {
        static const int order[19] = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 };
        int hclen = 19;
        while (hclen > 4 && precode[size_t(order[hclen - 1])] == 0)
            --hclen;
        s.Put(unsigned(hlit - 257), 5);
        s.Put(unsigned(hdist - 1), 5);
        s.Put(unsigned(hclen - 4), 4);
        for (int i = 0; i < hclen; ++i)
            s.Put(unsigned(precode[size_t(order[i])]), 3);
        const std::vector<unsigned> codes = CodesFor(precode);
        for (const auto& item : sequence)
        {
            s.PutCode(codes[size_t(item.first)], precode[size_t(item.first)]);
            if (item.first == 16)
                s.Put(unsigned(item.second), 2);
            else if (item.first == 17)
                s.Put(unsigned(item.second), 3);
            else if (item.first == 18)
                s.Put(unsigned(item.second), 7);
        }
    }
};

struct Result
{
    bool ok;
    Bytes bytes;
};

Result Ours(const Bytes& in)
{
    static kor::UCompressor compressor; // reused, as callers do
    kor::UArray<unsigned char> out;
    Result r;
    r.ok = kor::Decompress(in.data(), (unsigned)in.size(), compressor, out);
    r.bytes.assign(out.GetData(), out.GetData() + out.Num());
    return r;
}

// Both decoders agree on the result and, on success, on every byte.
void ExpectSameAsOracle(const Bytes& in, const char* what)
{
    Bytes expected;
    const bool oracleOk = deflate_oracle::Decompress(in.data(), in.size(), expected);
    const Result ours = Ours(in);
    ASSERT_EQ(ours.ok, oracleOk) << what;
    if (oracleOk)
    {
        ASSERT_EQ(ours.bytes, expected) << what;
    }
}

Bytes Text(const char* s)
{
    return Bytes(s, s + strlen(s));
}

// Stream pieces used by several cases.
Bytes FixedBlock(const std::vector<unsigned>& symbols, bool final = true)
{
    BitSink s;
    s.Put(final ? 1 : 0, 1);
    s.Put(1, 2);
    for (unsigned sym : symbols)
        s.PutFixed(sym);
    return s.bytes;
}

// Litlen lengths: 'A' 2, 'B' 2, 256 2, 257 2; distances 0 and 1 of length 2.
// The lengths of 257 and of both distances come from one repeat (symbol 16)
// that runs from the literal/length lengths into the distance lengths.
Bytes CrossingRunBlock()
{
    BitSink s;
    s.Put(1, 1);
    s.Put(2, 2);
    DynamicHeader h;
    h.hlit = 258;
    h.hdist = 2;
    h.precode.assign(19, 0);
    h.precode[2] = 2;
    h.precode[16] = 2;
    h.precode[18] = 1;
    h.sequence = { { 18, 65 - 11 }, { 2, 0 }, { 2, 0 }, { 18, 138 - 11 }, { 18, 51 - 11 }, { 2, 0 }, { 16, 0 } };
    h.Write(s);
    // Codes: 'A' 00, 'B' 01, 256 10, 257 11; distance 0: 00.
    s.PutCode(0, 2);
    s.PutCode(1, 2);
    s.PutCode(3, 2); // length 3
    s.PutCode(0, 2); // distance 1
    s.PutCode(2, 2);
    return s.bytes;
}

// Litlen 'A' 1, 256 2, 257 2; a single distance code of length 1.
Bytes SingleDistanceBlock()
{
    BitSink s;
    s.Put(1, 1);
    s.Put(2, 2);
    DynamicHeader h;
    h.hlit = 258;
    h.hdist = 1;
    h.precode.assign(19, 0);
    h.precode[18] = 1;
    h.precode[1] = 2;
    h.precode[2] = 2;
    h.sequence = { { 18, 65 - 11 }, { 1, 0 }, { 18, 138 - 11 }, { 18, 52 - 11 }, { 2, 0 }, { 2, 0 }, { 1, 0 } };
    h.Write(s);
    s.PutCode(0, 1); // 'A'
    s.PutCode(3, 2); // 257: length 3
    s.PutCode(0, 1); // distance 1
    s.PutCode(2, 2); // end of block
    return s.bytes;
}

// A dynamic block whose literal/length lengths are given directly, written as
// plain code-length symbols (precode: 0-15 of length 5, 16-18 of length 4).
Bytes DynamicWithLengths(const std::vector<int>& litlen, const std::vector<int>& dist,
                         const std::vector<unsigned>& tailBits = {})
{
    BitSink s;
    s.Put(1, 1);
    s.Put(2, 2);
    DynamicHeader h;
    h.hlit = int(litlen.size());
    h.hdist = int(dist.size());
    h.precode.assign(19, 5);
    h.precode[16] = h.precode[17] = h.precode[18] = 4;
    for (int len : litlen)
        h.sequence.push_back({ len, 0 });
    for (int len : dist)
        h.sequence.push_back({ len, 0 });
    h.Write(s);
    for (unsigned b : tailBits)
        s.PutBit(int(b));
    return s.bytes;
}

struct EdgeCase
{
    const char* name;
    Bytes stream;
    bool ok;
    Bytes output;
};

std::vector<EdgeCase> EdgeCases()
{
    std::vector<EdgeCase> cases;
    cases.push_back({ "empty final stored block", { 0x01, 0x00, 0x00, 0xFF, 0xFF }, true, {} });
    cases.push_back(
        { "stored block with a wrong NLEN", { 0x01, 0x03, 0x00, 0x12, 0x34, 'x', 'y', 'z' }, true, Text("xyz") });
    {
        // A fixed block of one literal ends mid-byte; the stored block's LEN
        // starts at the next byte boundary.
        BitSink s;
        s.Put(0, 1);
        s.Put(1, 2);
        s.PutFixed('a');
        s.PutFixed(256);
        s.Put(1, 1);
        s.Put(0, 2);
        s.Align();
        for (unsigned char b : Bytes{ 0x02, 0x00, 0xFD, 0xFF, 'b', 'c' })
            s.bytes.push_back(b);
        cases.push_back({ "stored block after a Huffman block", s.bytes, true, Text("abc") });
    }
    cases.push_back({ "fixed block with only end of block", FixedBlock({ 256 }), true, {} });
    {
        BitSink s;
        s.Put(1, 1);
        s.Put(1, 2);
        s.PutFixed('Q');
        s.PutFixed(285); // length 258
        s.PutCode(0, 5); // distance 1
        s.PutFixed(256);
        cases.push_back({ "match of 258 at distance 1", s.bytes, true, Bytes(259, 'Q') });
    }
    {
        // Length symbol 284 with all five extra bits set is 258 as well.
        BitSink s;
        s.Put(1, 1);
        s.Put(1, 2);
        s.PutFixed('R');
        s.PutFixed(284);
        s.Put(31, 5);
        s.PutCode(0, 5);
        s.PutFixed(256);
        cases.push_back({ "length 284 plus 31", s.bytes, true, Bytes(259, 'R') });
    }
    cases.push_back({ "repeat crossing into the distance lengths", CrossingRunBlock(), true, Text("ABBBB") });
    cases.push_back({ "single distance code of length 1", SingleDistanceBlock(), true, Text("AAAA") });
    {
        Bytes b = FixedBlock({ 'h', 'i', 256 });
        for (unsigned char x : Bytes{ 0xDE, 0xAD, 0xBE, 0xEF })
            b.push_back(x);
        cases.push_back({ "bytes after the final block", b, true, Text("hi") });
    }
    cases.push_back({ "block type 3", { 0x07, 0x00, 0x00 }, false, {} });
    cases.push_back({ "fixed symbol 286", FixedBlock({ 'a', 286, 256 }), false, {} });
    cases.push_back({ "fixed symbol 287", FixedBlock({ 287, 256 }), false, {} });
    {
        BitSink s;
        s.Put(1, 1);
        s.Put(1, 2);
        s.PutFixed('a');
        s.PutFixed(257);
        s.PutCode(30, 5);
        s.PutFixed(256);
        cases.push_back({ "fixed distance 30", s.bytes, false, {} });
    }
    {
        BitSink s;
        s.Put(1, 1);
        s.Put(1, 2);
        s.PutFixed('a');
        s.PutFixed(257);
        s.PutCode(1, 5); // distance 2, one byte written so far
        s.PutFixed(256);
        cases.push_back({ "distance before the start", s.bytes, false, {} });
    }
    {
        BitSink s;
        s.Put(1, 1);
        s.Put(2, 2);
        DynamicHeader h{ 257, 1, std::vector<int>(19, 0), { { 16, 0 } } };
        h.precode[16] = 1;
        h.precode[0] = 1;
        h.Write(s);
        cases.push_back({ "repeat with no previous length", s.bytes, false, {} });
    }
    {
        BitSink s;
        s.Put(1, 1);
        s.Put(2, 2);
        DynamicHeader h{ 257, 1, std::vector<int>(19, 0), { { 18, 127 }, { 18, 127 }, { 18, 127 } } };
        h.precode[18] = 1;
        h.precode[0] = 1;
        h.Write(s);
        cases.push_back({ "code lengths past HLIT + HDIST", s.bytes, false, {} });
    }
    {
        // 'A' and 256 take both 1-bit codes; the 2-bit codes of 'B' and 'C'
        // overflow their length and never match: the first length wins.
        std::vector<int> lit(257, 0);
        lit['A'] = 1;
        lit[256] = 1;
        lit['B'] = 2;
        lit['C'] = 2;
        cases.push_back(
            { "over-subscribed: first length wins", DynamicWithLengths(lit, { 1 }, { 0, 0, 1 }), true, Text("AA") });
    }
    {
        // Incomplete: codes 0 ('A') and 10 (256); 11 followed by ones matches nothing.
        std::vector<int> lit(257, 0);
        lit['A'] = 1;
        lit[256] = 2;
        std::vector<unsigned> tail = { 0 };
        for (int i = 0; i < 15; ++i)
            tail.push_back(1);
        tail.insert(tail.end(), 16, 0);
        cases.push_back({ "incomplete: no match within 15 bits", DynamicWithLengths(lit, { 1 }, tail), false, {} });
    }
    {
        // A 15-bit literal code below an 11-bit prefix: lengths 1 to 15 for
        // 'a' + i, and 256 and 'z' both at 15.
        std::vector<int> lit(257, 0);
        for (int i = 0; i < 14; ++i)
            lit[size_t('a' + i)] = i + 1;
        lit['z'] = 15;
        lit[256] = 15;
        const std::vector<unsigned> codes = CodesFor(lit);
        std::vector<unsigned> tail;
        for (unsigned sym : { unsigned('z'), unsigned('a' + 13), unsigned('a'), 256u })
            for (int i = lit[sym] - 1; i >= 0; --i)
                tail.push_back((codes[sym] >> i) & 1);
        cases.push_back({ "15-bit codes", DynamicWithLengths(lit, { 1 }, tail), true, Text("zna") });
    }
    {
        std::vector<int> lit(288, 0);
        lit['A'] = 1;
        lit[256] = 2;
        lit[286] = 2;
        cases.push_back({ "dynamic symbol 286", DynamicWithLengths(lit, { 1 }, { 0, 1, 1, 1, 0 }), false, {} });
    }
    return cases;
}

TEST(Inflate, EdgeStreamsGiveTheExpectedResultAndMatchTheReference)
{
    for (const EdgeCase& c : EdgeCases())
    {
        SCOPED_TRACE(c.name);
        const Result ours = Ours(c.stream);
        EXPECT_EQ(ours.ok, c.ok);
        if (c.ok)
        {
            EXPECT_EQ(ours.bytes, c.output);
        }
        ExpectSameAsOracle(c.stream, c.name);
    }
}

TEST(Inflate, EveryTruncationFailsLikeTheReference)
{
    Bytes data;
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i)
        data.push_back((unsigned char)("deflate "[rng() % 8] + (rng() % 16 == 0 ? 1 : 0)));
    for (int level : { 0, 1, 9 })
    {
        const Bytes z = ZlibDeflate(data, level);
        for (size_t n = 0; n < z.size(); ++n)
        {
            const Bytes cut(z.begin(), z.begin() + ptrdiff_t(n));
            ASSERT_FALSE(Ours(cut).ok) << "level " << level << " cut at " << n;
            ExpectSameAsOracle(cut, "truncated");
        }
        EXPECT_TRUE(Ours(z).ok);
    }
    for (const EdgeCase& c : EdgeCases())
        if (c.ok)
            for (size_t n = 0; n + 1 < c.stream.size(); ++n)
                ExpectSameAsOracle(Bytes(c.stream.begin(), c.stream.begin() + ptrdiff_t(n)), c.name);
}

TEST(Inflate, DamagedAndRandomStreamsMatchTheReference)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round)
    {
        Bytes data(rng() % 6000);
        const int kind = round % 3;
        for (auto& b : data)
            b = (unsigned char)(kind == 0 ? rng() : kind == 1 ? "abcdefgh"[rng() % 8] : (rng() % 8 ? 'x' : rng()));
        const Bytes z = ZlibDeflate(data, int(rng() % 10), round % 4 == 0 ? Z_FIXED : Z_DEFAULT_STRATEGY);
        for (int m = 0; m < 10 && !z.empty(); ++m)
        {
            Bytes y = z;
            for (unsigned flips = 1 + rng() % 3; flips; --flips)
                y[rng() % y.size()] ^= (unsigned char)(1u << (rng() % 8));
            ExpectSameAsOracle(y, "bit flips");
        }
    }
    for (int round = 0; round < 20000; ++round)
    {
        Bytes y(rng() % 80);
        for (auto& b : y)
            b = (unsigned char)rng();
        ExpectSameAsOracle(y, "random bytes");
    }
}

// Dynamic headers with random code lengths (complete, incomplete and
// over-subscribed sets, long codes), followed by random bits.
TEST(Inflate, RandomCodeSetsMatchTheReference)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 4000; ++round)
    {
        std::vector<int> lit(257 + rng() % 32, 0), dist(1 + rng() % 32, 0);
        const int spread = 1 + int(rng() % 15);
        for (auto& len : lit)
            len = rng() % 3 == 0 ? 0 : 1 + int(rng() % unsigned(spread));
        for (auto& len : dist)
            len = rng() % 3 == 0 ? 0 : 1 + int(rng() % 15);
        lit[256] = 1 + int(rng() % 15);
        std::vector<unsigned> tail(rng() % 4000);
        for (auto& b : tail)
            b = rng() & 1;
        ExpectSameAsOracle(DynamicWithLengths(lit, dist, tail), "random code set");
    }
}

TEST(Inflate, DecodesWhatZlibWrites)
{
    std::vector<Bytes> corpus;
    std::mt19937 rng(3);
    corpus.push_back(Text("a"));
    corpus.push_back(Text("abcabcabcabcabcabcabcabc"));
    Bytes random(300000);
    for (auto& b : random)
        b = (unsigned char)rng();
    corpus.push_back(random);
    corpus.push_back(Bytes(2000000, 0));
    Bytes text;
    for (int i = 0; i < 20000; ++i)
    {
        static const char* words[] = { "the ", "quick ", "brown ", "fox ", "jumps ", "over ", "lazy ", "dogs\n" };
        const char* w = words[rng() % 8];
        text.insert(text.end(), w, w + strlen(w));
    }
    corpus.push_back(text);
    for (const Bytes& data : corpus)
        for (int level : { 0, 1, 6, 9 })
            for (int strategy : { Z_DEFAULT_STRATEGY, Z_FIXED, Z_RLE, Z_HUFFMAN_ONLY })
            {
                const Bytes z = ZlibDeflate(data, level, strategy);
                const Result r = Ours(z);
                ASSERT_TRUE(r.ok) << "size " << data.size() << " level " << level << " strategy " << strategy;
                ASSERT_EQ(r.bytes, data);
            }
}

// Matches of every short period (repeated in registers rather than copied),
// and lengths around the word copies' unconditional part.
TEST(Inflate, ShortPeriodsAndLongMatches)
{
    std::mt19937 rng(13);
    for (int period = 1; period <= 20; ++period)
    {
        Bytes data;
        for (int i = 0; i < 50; ++i)
            data.push_back((unsigned char)rng());
        Bytes unit(size_t(period), 0);
        for (auto& b : unit)
            b = (unsigned char)rng();
        for (int run : { 3, 7, 8, 9, 15, 16, 17, 39, 40, 41, 57, 258, 300, 5000 })
        {
            for (int i = 0; i < run; ++i)
                data.push_back(unit[size_t(i % period)]);
            data.push_back((unsigned char)rng());
        }
        for (int level : { 1, 6, 9 })
            for (int strategy : { Z_DEFAULT_STRATEGY, Z_RLE })
            {
                const Bytes z = ZlibDeflate(data, level, strategy);
                const Result r = Ours(z);
                ASSERT_TRUE(r.ok) << "period " << period << " level " << level;
                ASSERT_EQ(r.bytes, data) << "period " << period << " level " << level;
            }
    }
}

// A caller's output bound: below the stream's size decoding fails with a true
// prefix of at most the bound; at or above it the result is the unbounded one.
TEST(Inflate, OutputLimit)
{
    Bytes data;
    std::mt19937 rng(5);
    for (int i = 0; i < 300000; ++i)
        data.push_back((unsigned char)(i % 977 < 600 ? 0 : rng()));
    for (bool stored : { false, true })
    {
        const Bytes z = ZlibDeflate(data, stored ? 0 : 6);
        for (unsigned int limit : { 0u, 1u, 257u, 1000u, 65535u, 65536u, 299999u, 300000u, 300001u, 4000000u })
        {
            kor::UCompressor compressor;
            kor::UArray<unsigned char> out;
            const bool ok = kor::Decompress(z.data(), (unsigned int)z.size(), compressor, out, limit);
            const size_t n = size_t(out.Num());
            EXPECT_EQ(ok, limit >= data.size()) << limit;
            ASSERT_LE(n, size_t(limit) < data.size() ? size_t(limit) : data.size()) << limit;
            EXPECT_LE(size_t(out.Max()), limit > 0x7fffffc0u ? 0x7fffffc0u : size_t(limit)) << limit;
            EXPECT_TRUE(std::equal(out.GetData(), out.GetData() + n, data.begin())) << limit;
            if (ok)
            {
                EXPECT_EQ(n, data.size());
            }
        }
    }
}

// A stored block of 'stored' letters, then a fixed block: '#', a match of
// length 4 at 'distance', 40 'z' (input enough for the fast loop), the end.
Bytes MatchAfterStored(int stored, int distance)
{
    static const int distanceBase[30] = { 1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                          33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                          1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577 };
    static const int distanceExtra[30] = { 0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                           6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13 };
    BitSink s;
    s.Put(0, 1);
    s.Put(0, 2);
    s.Align();
    for (unsigned char b : Bytes{ (unsigned char)stored, (unsigned char)(stored >> 8), (unsigned char)~stored,
                                  (unsigned char)(~stored >> 8) })
        s.bytes.push_back(b);
    for (int i = 0; i < stored; ++i)
        s.bytes.push_back((unsigned char)('a' + i % 26));
    s.Put(1, 1);
    s.Put(1, 2);
    s.PutFixed('#');
    s.PutFixed(258); // length 4
    int code = 29;
    while (distanceBase[code] > distance)
        --code;
    s.PutCode(unsigned(code), 5);
    s.Put(unsigned(distance - distanceBase[code]), distanceExtra[code]);
    for (int i = 0; i < 40; ++i)
        s.PutFixed('z');
    s.PutFixed(256);
    return s.bytes;
}

// A match that reaches exactly to the start of the output decodes, one byte
// further fails, at any output length below and above the largest distance,
// with enough input after it for the fast loop.
TEST(Inflate, DistancesAtTheStartOfTheOutput)
{
    for (int stored : { 7, 8, 100, 4096, 32760, 32766, 32767, 40000 })
        for (int distance : { stored + 1, stored + 2 })
        {
            if (distance > 32768)
                continue;
            const Bytes stream = MatchAfterStored(stored, distance);
            const bool reaches = distance <= stored + 1; // '#' follows the stored bytes
            ExpectSameAsOracle(stream, "distance to the start");
            EXPECT_EQ(Ours(stream).ok, reaches) << "stored " << stored << " distance " << distance;
        }
}

// Decoding after bytes the output already holds: they stay as they were, no
// match reaches back into them, the bound counts the new bytes alone, and
// the caller's reserve is used as it is (exact room, no reallocation).
TEST(Inflate, AppendKeepsTheBytesBeforeItAndTheCallersReserve)
{
    Bytes data;
    std::mt19937 rng(11);
    for (int i = 0; i < 200000; ++i)
        data.push_back((unsigned char)(i % 1013 < 700 ? i % 7 : rng()));
    const Bytes z = ZlibDeflate(data, 6);
    kor::UCompressor compressor;
    for (int kept : { 0, 1, 9, 1000, 40000 })
    {
        // Exact room, too little room, and a bound one byte short of the data.
        for (int room : { int(data.size()), 0, -1 })
        {
            kor::UArray<unsigned char> out;
            out.SetMax(kept + (room > 0 ? room : 1));
            out.AddUninitialized(kept);
            std::fill(out.GetData(), out.GetData() + kept, (unsigned char)0xA5);
            const unsigned int limit = room < 0 ? unsigned(data.size() - 1) : unsigned(data.size());
            const bool ok = kor::DecompressAppend(z.data(), unsigned(z.size()), compressor, out, limit);
            EXPECT_EQ(ok, room >= 0) << kept << " " << room;
            ASSERT_GE(out.Num(), kept);
            ASSERT_LE(size_t(out.Num() - kept), size_t(limit));
            EXPECT_TRUE(std::all_of(out.GetData(), out.GetData() + kept, [](unsigned char b) { return b == 0xA5; }));
            EXPECT_TRUE(std::equal(out.GetData() + kept, out.GetData() + out.Num(), data.begin())) << kept;
            if (room > 0)
            {
                EXPECT_EQ(size_t(out.Num()), kept + data.size());
                EXPECT_EQ(size_t(out.Max()), kept + data.size()) << "the reserve was replaced";
            }
        }
        // The first byte decoded is as far back as a match may reach.
        for (int stored : { 7, 100, 40000 })
            for (int distance : { stored + 1, stored + 2 })
            {
                if (distance > 32768)
                    continue;
                const Bytes stream = MatchAfterStored(stored, distance);
                kor::UArray<unsigned char> out;
                out.AddUninitialized(kept);
                EXPECT_EQ(kor::DecompressAppend(stream.data(), unsigned(stream.size()), compressor, out, 0xffffffffu),
                          distance <= stored + 1)
                    << "kept " << kept << " stored " << stored << " distance " << distance;
            }
    }
}

// Output capacity: three times the input up front; past it the storage grows
// to the projected output (by at least half, at most four times a step), so
// a stream that inflates evenly ends within a sixteenth of its size where
// doubling would leave up to twice it, and one that inflates unevenly still
// finishes in few steps.
TEST(Inflate, OutputReservationAndGrowth)
{
    kor::UCompressor compressor;
    kor::UArray<unsigned char> out;
    const Bytes empty = { 0x01, 0x00, 0x00, 0xFF, 0xFF, 0, 0, 0, 0, 0 };
    ASSERT_TRUE(kor::Decompress(empty.data(), unsigned(empty.size()), compressor, out));
    EXPECT_EQ(out.Num(), 0);
    EXPECT_GE(out.Max(), 30);

    // 10 input bytes, 1 + 4 x 258 = 1033 output bytes, every match past the
    // storage: each step at most four times the one before.
    BitSink s;
    s.Put(1, 1);
    s.Put(1, 2);
    s.PutFixed('z');
    for (int i = 0; i < 4; ++i)
    {
        s.PutFixed(285);
        s.PutCode(0, 5);
    }
    s.PutFixed(256);
    s.bytes.resize(10, 0);
    kor::UArray<unsigned char> grown;
    ASSERT_TRUE(kor::Decompress(s.bytes.data(), 10, compressor, grown));
    EXPECT_EQ(grown.Num(), 1033);
    EXPECT_GE(grown.Max(), 1033);
    EXPECT_LE(grown.Max(), 2048);
    for (int i = 0; i < grown.Num(); ++i)
        ASSERT_EQ(grown[i], 'z');

    // A larger array passed in keeps its storage; its old contents go.
    const int before = grown.Max();
    ASSERT_TRUE(kor::Decompress(s.bytes.data(), 10, compressor, grown));
    EXPECT_EQ(grown.Num(), 1033);
    EXPECT_EQ(grown.Max(), before);

    // Even and uneven streams of 4 MiB: the even one ends close to its size,
    // the uneven one (noise, then zeros) within twice it.
    std::mt19937 rng(3);
    for (bool even : { true, false })
    {
        Bytes data(4u << 20);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = even                  ? (unsigned char)(i % 251 < 40 ? rng() & 3 : i % 7)
                      : i < data.size() / 8 ? (unsigned char)rng()
                                            : 0;
        const Bytes z = ZlibDeflate(data, 6);
        kor::UArray<unsigned char> fresh;
        ASSERT_TRUE(kor::Decompress(z.data(), unsigned(z.size()), compressor, fresh));
        ASSERT_EQ(size_t(fresh.Num()), data.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), fresh.GetData()));
        EXPECT_LE(size_t(fresh.Max()), even ? data.size() + data.size() / 8 : 2 * data.size()) << even;
    }
}

// The IDAT streams of real PNGs, against zlib's own inflate.
TEST(Inflate, RealImageStreams)
{
    REQUIRE_TESTDATA("bench", dir);
    for (const auto& path : deflate_test::BenchImages())
    {
        const Bytes idat = deflate_test::ReadIdat(path);
        const Bytes expected = deflate_test::ReadImageData(path);
        ASSERT_FALSE(expected.empty()) << path;
        const Result r = Ours(Bytes(idat.begin() + 2, idat.end()));
        ASSERT_TRUE(r.ok) << path;
        ASSERT_EQ(r.bytes, expected) << path;
    }
}

} // namespace
