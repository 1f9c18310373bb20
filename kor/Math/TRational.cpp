// The module's rational constants of pi, built once at static initialisation
// from pi = 4 x arctan(1) in the floating type of each instantiation.
#include "kor/Math/TRational.h"

namespace kor {

namespace {

template <class T>
TRational<T> RationalPi()
{
    typedef typename TRational<T>::Floating Floating;
    return TRational<T>(Floating(4) * std::atan(Floating(1)));
}

} // namespace

template <class T>
const TRational<T> TRationalConstants<T>::PI = RationalPi<T>();
template <class T>
const TRational<T> TRationalConstants<T>::TWO_PI = RationalPi<T>() * T(2);
template <class T>
const TRational<T> TRationalConstants<T>::HALF_PI = RationalPi<T>() / T(2);
template <class T>
const TRational<T> TRationalConstants<T>::INV_PI = RationalPi<T>().Reciprocal();
template <class T>
const TRational<T> TRationalConstants<T>::INV_TWO_PI = (RationalPi<T>() * T(2)).Reciprocal();
template <class T>
const TRational<T> TRationalConstants<T>::DEG_TO_RAD = RationalPi<T>() / T(180);
template <class T>
const TRational<T> TRationalConstants<T>::RAD_TO_DEG = (RationalPi<T>() / T(180)).Reciprocal();

template struct TRationalConstants<int>;
template struct TRationalConstants<__int64>;

} // namespace kor
