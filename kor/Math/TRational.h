// Exact fractions, kept normalised: positive denominator, no common factor,
// zero as 0/1. Instantiated for int (made from float values, scale 2^28) and
// __int64 (made from double values, scale 2^56).
#pragma once

#include "kor/Types.h"
#include "kor/Utils/ErrorDescription.h"

#include <cmath>
#include <type_traits>

namespace kor {

template <class T>
class TRational
{
    static_assert(std::is_same<T, int>::value || std::is_same<T, __int64>::value,
                  "TRational<int> or TRational<__int64>");

public:
    // The floating type a rational is made from, and the scale of that conversion.
    typedef typename std::conditional<std::is_same<T, int>::value, float, double>::type Floating;
    enum
    {
        SCALE = std::is_same<T, int>::value ? 28 : 56
    };

    TRational() : m_num(0), m_den(1) {}

    TRational(T num, T den) : m_num(num), m_den(den)
    {
        KOR_OPERATION(ConstructorName());
        assure(den);
        Normalize();
    }

    // Splits x = m x 2^e (0.5 <= |m| < 1) and scales m by 2^SCALE.
    explicit TRational(Floating x) : m_num(0), m_den(1)
    {
        int e = 0;
        const Floating m = std::frexp(x, &e);
        if (e < 0)
        {
            m_num = T(std::ldexp(m, e + SCALE));
            m_den = T(1) << SCALE;
        }
        else if (e < SCALE)
        {
            m_num = T(std::ldexp(m, SCALE));
            m_den = T(1) << (SCALE - e);
        }
        else
        {
            m_num = T(x);
            m_den = 1;
        }
        Normalize();
    }

    T GetNumerator() const { return m_num; }
    T GetDenominator() const { return m_den; }

    TRational operator*(T factor) const
    {
        // Cancel first so the product overflows only when the result does.
        const T g = Gcd(factor, m_den);
        return TRational(m_num * (factor / g), m_den / g);
    }

    TRational operator/(T divisor) const
    {
        KOR_OPERATION(DivideName());
        assure(divisor);
        const T g = Gcd(divisor, m_num);
        return TRational(m_num / g, m_den * (divisor / g));
    }

    TRational Reciprocal() const { return TRational(m_den, m_num); }

    double ToDouble() const { return double(m_num) / double(m_den); }

    bool operator==(const TRational& other) const { return m_num == other.m_num && m_den == other.m_den; }
    bool operator!=(const TRational& other) const { return !(*this == other); }

    T m_num;
    T m_den;

private:
    static T Abs(T x) { return x < 0 ? -x : x; }

    // Positive greatest common divisor (1 when both are 0).
    static T Gcd(T a, T b)
    {
        a = Abs(a);
        b = Abs(b);
        while (b)
        {
            const T r = a % b;
            a = b;
            b = r;
        }
        return a ? a : 1;
    }

    void Normalize()
    {
        const T absDen = Abs(m_den);
        T a = absDen;
        T b = m_num % absDen;
        if (b < 0)
            b = -b;
        while (b)
        {
            const T r = a % b;
            a = b;
            b = r;
        }
        T g = a;
        if (g > 0)
        {
            if (m_den < 0)
                g = -g;
            m_num /= g;
            m_den /= g;
        }
    }

    static const char* ConstructorName()
    {
        return std::is_same<T, int>::value ? "kor::TRational<int>::TRational" : "kor::TRational<__int64>::TRational";
    }
    static const char* DivideName()
    {
        return std::is_same<T, int>::value ? "kor::TRational<int>::operator /" : "kor::TRational<__int64>::operator /";
    }
};

// The module constants, built at static initialisation from pi = 4 x arctan(1)
// (the float value for TRational<int>, the double value for TRational<__int64>).
template <class T>
struct TRationalConstants
{
    static const TRational<T> PI;
    static const TRational<T> TWO_PI;
    static const TRational<T> HALF_PI;
    static const TRational<T> INV_PI;
    static const TRational<T> INV_TWO_PI;
    static const TRational<T> DEG_TO_RAD;
    static const TRational<T> RAD_TO_DEG;
};

extern template struct TRationalConstants<int>;
extern template struct TRationalConstants<__int64>;

} // namespace kor
