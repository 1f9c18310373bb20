// A plain bit-by-bit Deflate decoder: one bit at a time, Huffman codes found by
// walking the code lengths 1 to 15 and comparing with each length's code range.
// It is the reference the table-driven decoder must match on every input
// (results and failures), in the unit tests and in the differential fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace deflate_oracle {

// Decodes a raw Deflate stream, without a zlib or gzip wrapper, by following the format step by
// step. Decompress loops over the blocks and passes one BitReader through all helpers, so each of
// them continues at the bit where the previous one stopped. For a dynamic block, ReadDynamicCodes
// first builds the two Alphabets that decode its symbols. Running out of input or meeting an
// invalid code makes a helper return false, and Decompress then gives up, leaving the bytes
// decoded so far in its output.
struct BitReader
{
    const unsigned char* p;
    const unsigned char* end;
    int bit; // 0 to 7, taken from the least significant end

    bool ReadBit(int& b)
    {
        if (p >= end)
            return false;
        b = (*p >> bit) & 1;
        if (++bit == 8)
        {
            bit = 0;
            ++p;
        }
        return true;
    }

    // A field of n bits, least significant bit first.
    bool ReadBits(int n, int& value)
    {
        // With n 0 nothing is read and the result is 0, which serves the length and distance codes
        // that have no extra bits. The first bit read has weight 1, so the bits 1, 1, 0 give 3.
        value = 0;
        for (int i = 0; i < n; ++i)
        {
            int b;
            if (!ReadBit(b))
                return false;
            value |= b << i;
        }
        return true;
    }
};

// Per code length: how many symbols, their first and last canonical code, and
// the symbols in ascending order.
struct LengthRange
{
    int count = 0;
    int first = 0;
    // Also 0 for a length without symbols, so it means nothing unless count is above 0.
    int last = 0;
    std::vector<int> symbols;
};

// Rebuilds the canonical codes from the code lengths alone. For the lengths 2, 1, 3, 3, symbol 1
// gets the code 0, symbol 0 gets 10, and symbols 2 and 3 get 110 and 111.
struct Alphabet
{
    // Indexed by code length. Entry 0 stays unused because length 0 marks a symbol that does not
    // occur.
    LengthRange byLength[16];

    // Accepts any set of lengths, including incomplete and oversubscribed ones, and reports
    // nothing. Such a set only shows in what Decode then finds.
    void Build(const int* lengths, int symbolCount)
    {
        int code = 0;
        for (int len = 1; len <= 15; ++len)
        {
            LengthRange& t = byLength[len];
            t.count = 0;
            t.first = code;
            t.last = 0;
            t.symbols.clear();
            for (int s = 0; s < symbolCount; ++s)
                if (lengths[s] == len)
                {
                    t.last = code;
                    t.symbols.push_back(s);
                    ++t.count;
                    ++code;
                }
            // The next length continues from the first free code with a zero bit appended. In the
            // example above, the free code 1 after length 1 becomes 10 in binary.
            code *= 2;
        }
    }

    // The first length (shortest first) whose range holds the code read so far wins.
    bool Decode(BitReader& r, int maxLength, int& symbol) const
    {
        int code = 0;
        for (int len = 1; len <= maxLength; ++len)
        {
            int b;
            if (!r.ReadBit(b))
                return false;
            // Huffman codes arrive with their highest bit first, the reverse of the fields read by
            // ReadBits.
            code = code * 2 + b;
            const LengthRange& t = byLength[len];
            // The count has to be tested as well: an empty length has last 0 and could otherwise
            // seem to hold the code 0.
            if (t.count != 0 && t.first <= code && code <= t.last)
            {
                symbol = t.symbols[size_t(code - t.first)];
                return true;
            }
        }
        return false;
    }
};

// One symbol of the fixed literal/length code.
inline bool GetNextFixedHuffmanCode(BitReader& r, int& symbol)
{
    int code = 0;
    // The code ranges map to symbols as follows: 7 bits 0 to 23 to 256 to 279, 8 bits 48 to 191 to
    // 0 to 143, 8 bits 192 to 199 to 280 to 287, and 9 bits from 400 to 144 to 255. The 8-bit code
    // 00110000 is 48 and so means the byte 0.
    for (int len = 1; len <= 9; ++len)
    {
        int b;
        if (!r.ReadBit(b))
            return false;
        code = code * 2 + b;
        if (len == 7 && code <= 23)
        {
            symbol = 256 + code;
            return true;
        }
        if (len == 8 && code >= 48 && code <= 191)
        {
            symbol = code - 48;
            return true;
        }
        if (len == 8 && code >= 192 && code <= 199)
        {
            symbol = 280 + (code - 192);
            return true;
        }
        if (len == 9 && code >= 400)
        {
            symbol = 144 + (code - 400);
            return true;
        }
    }
    // Not reached by any bit pattern: an 8-bit code below 48 has already matched at 7 bits, and
    // one above 199 becomes at least 400 with its ninth bit.
    return false;
}

// Indexed by symbol - 257; the extra bits are added to the base. Symbol 266 has base 13 and one
// extra bit, so it means a length of 13 or 14.
inline const int k_lengthBase[29] = { 3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258 };
inline const int k_lengthExtra[29] = { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0 };
// Distance symbol 4 has base 5 and one extra bit, so 5 or 6. The largest distance is 24577 + 8191
// = 32768.
inline const int k_distanceBase[30] = { 1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                        33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577 };
inline const int k_distanceExtra[30] = { 0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13 };
// The order in which the code length code's own lengths are sent. Those after the transmitted
// count stay 0.
inline const int k_order[19] = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 };

// What the decoder saw of one block (for checks of an encoder's block layout).
struct BlockInfo
{
    int type = 0;
    bool final = false;
    size_t startBit = 0; // position of the block's first header bit in the stream
    int hlit = 0;        // dynamic blocks: numbers of code lengths
    int hdist = 0;
    std::vector<int> distanceLengths;
    size_t storedLength = 0;
};

inline bool ReadDynamicCodes(BitReader& r, Alphabet& litlen, Alphabet& dist, BlockInfo* info = nullptr)
{
    int hlit, hdist, hclen;
    if (!r.ReadBits(5, hlit) || !r.ReadBits(5, hdist) || !r.ReadBits(4, hclen))
        return false;
    // The offsets give 257 to 288 literal/length codes, 1 to 32 distance codes and 4 to 19 code
    // length codes.
    hlit += 257;
    hdist += 1;
    hclen += 4;
    int clLengths[19] = {};
    for (int i = 0; i < hclen; ++i)
        if (!r.ReadBits(3, clLengths[k_order[i]]))
            return false;
    Alphabet cl;
    cl.Build(clLengths, 19);

    std::vector<int> lengths;
    const int total = hlit + hdist;
    while (int(lengths.size()) < total)
    {
        int symbol;
        // These lengths were sent in 3 bits each, so no code is longer than 7.
        if (!cl.Decode(r, 7, symbol))
            return false;
        if (symbol < 16)
        {
            lengths.push_back(symbol);
            continue;
        }
        int extra, repeat, value = 0;
        if (symbol == 16)
        {
            // Symbol 16 repeats the previous length, so it is invalid as the first one.
            if (lengths.empty())
                return false;
            value = lengths.back();
            if (!r.ReadBits(2, extra))
                return false;
            repeat = 3 + extra;
        }
        else if (symbol == 17)
        {
            if (!r.ReadBits(3, extra))
                return false;
            repeat = 3 + extra;
        }
        else
        {
            if (!r.ReadBits(7, extra))
                return false;
            // Symbol 18 stands for 11 to 138 zeros, symbol 17 for 3 to 10.
            repeat = 11 + extra;
        }
        // Both alphabets are sent as one list. A run may cross from the first into the second but
        // must not go past the end of the list.
        if (int(lengths.size()) + repeat > total)
            return false;
        lengths.insert(lengths.end(), size_t(repeat), value);
    }
    litlen.Build(lengths.data(), hlit);
    dist.Build(lengths.data() + hlit, hdist);
    if (info)
    {
        info->hlit = hlit;
        info->hdist = hdist;
        info->distanceLengths.assign(lengths.begin() + hlit, lengths.end());
    }
    return true;
}

// True when a final block was decoded completely; 'out' holds the bytes.
// 'blocks', when given, receives one record per block begun.
inline bool Decompress(const unsigned char* in, size_t length, std::vector<unsigned char>& out,
                       std::vector<BlockInfo>* blocks = nullptr)
{
    out.clear();
    BitReader r{ in, in + length, 0 };
    for (;;)
    {
        BlockInfo info;
        info.startBit = size_t(r.p - in) * 8 + size_t(r.bit);
        int final, type;
        if (!r.ReadBits(1, final) || !r.ReadBits(2, type))
            return false;
        info.type = type;
        info.final = final != 0;
        if (type == 3)
            return false;
        if (type == 0)
        {
            // Stored data starts on a byte boundary, so the rest of a partly read byte is dropped.
            // At bit 0 the pointer already stands on the next unread byte.
            if (r.bit != 0)
            {
                r.bit = 0;
                ++r.p;
            }
            if (r.end - r.p < 4)
                return false;
            const size_t len = size_t(r.p[0]) | (size_t(r.p[1]) << 8);
            // Steps over the length and the two bytes after it, its complement, which are not
            // compared.
            r.p += 4;
            info.storedLength = len;
            if (blocks)
                blocks->push_back(info);
            if (size_t(r.end - r.p) < len)
                return false;
            out.insert(out.end(), r.p, r.p + len);
            r.p += len;
        }
        else
        {
            Alphabet litlen, dist;
            if (type == 2 && !ReadDynamicCodes(r, litlen, dist, &info))
                return false;
            if (blocks)
                blocks->push_back(info);
            for (;;)
            {
                int symbol = 0;
                if (type == 1 ? !GetNextFixedHuffmanCode(r, symbol) : !litlen.Decode(r, 15, symbol))
                    return false;
                if (symbol < 256)
                {
                    out.push_back((unsigned char)symbol);
                    continue;
                }
                if (symbol == 256)
                    break;
                // The fixed code can also produce 286 and 287, which have no entry in the length
                // tables.
                if (symbol > 285)
                    return false;
                int extra;
                if (!r.ReadBits(k_lengthExtra[symbol - 257], extra))
                    return false;
                const int len = k_lengthBase[symbol - 257] + extra;
                int dsym;
                if (type == 1)
                {
                    // Fixed blocks send the distance symbol as 5 plain bits, highest first. The
                    // values 30 and 31 are possible and are refused below, before the tables are
                    // indexed.
                    dsym = 0;
                    for (int i = 0; i < 5; ++i)
                    {
                        int b;
                        if (!r.ReadBit(b))
                            return false;
                        dsym = dsym * 2 + b;
                    }
                }
                else if (!dist.Decode(r, 15, dsym))
                    return false;
                if (dsym > 29)
                    return false;
                if (!r.ReadBits(k_distanceExtra[dsym], extra))
                    return false;
                const size_t distance = size_t(k_distanceBase[dsym] + extra);
                // A copy may reach back into earlier blocks, since the output holds everything
                // decoded so far, but not to before its first byte.
                if (distance > out.size())
                    return false;
                // Copied byte by byte because source and target may overlap. After "ab", distance
                // 2 and length 5 append "ababa", partly from bytes this same loop has added.
                for (int i = 0; i < len; ++i)
                    out.push_back(out[out.size() - distance]);
            }
        }
        // Input after the final block is ignored and does not count as a failure.
        if (final)
            return true;
    }
}

} // namespace deflate_oracle
