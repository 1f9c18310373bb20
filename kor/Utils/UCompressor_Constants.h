// Constant tables of the Deflate format shared by the decoder and the encoder:
// base values and extra-bit counts of the length and distance codes, and the
// order in which code-length code lengths are stored.
#pragma once

namespace kor {
namespace deflate {

// Length symbols 257 to 285: base length and number of extra bits.
// Symbol 285 is 258 alone; 284 with all extra bits set also yields 258.
inline constexpr unsigned short k_lengthBase[29] = { 3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258 };
inline constexpr unsigned char k_lengthExtra[29] = { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0 };

// Distance codes 0 to 29: base distance and number of extra bits (code 29
// covers 24577 to 32768).
inline constexpr unsigned short k_distanceBase[30] = { 1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                                       33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                                       1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577 };
inline constexpr unsigned char k_distanceExtra[30] = { 0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                       6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13 };

// Storage order of the code-length code lengths in a dynamic block header.
inline constexpr unsigned char k_codeLengthOrder[19] = { 16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                         11, 4,  12, 3, 13, 2, 14, 1, 15 };

} // namespace deflate
} // namespace kor
