// The PNG row filters undone as the format defines them, one byte at a time:
// the control the unfiltering kernels are tested against and the yardstick
// the benchmark measures them by.
#pragma once

#include <cstddef>
#include <cstdlib>

namespace testcommon {

inline int ReferencePaeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// Filter types above 4 leave the row unchanged, as the decoder does.
inline void ReferenceUnfilter(unsigned int unit, unsigned int filter, unsigned char* row, const unsigned char* prev,
                              size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        const int a = i >= unit ? row[i - unit] : 0;
        const int b = prev[i];
        const int c = i >= unit ? prev[i - unit] : 0;
        int add = 0;
        switch (filter)
        {
        case 1:
            add = a;
            break;
        case 2:
            add = b;
            break;
        case 3:
            add = (a + b) / 2;
            break;
        case 4:
            add = ReferencePaeth(a, b, c);
            break;
        default:
            break;
        }
        row[i] = (unsigned char)(row[i] + add);
    }
}

} // namespace testcommon
