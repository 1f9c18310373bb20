// Basic types shared by the whole code base. The code names its signed 64-bit
// type __int64 everywhere, also as "unsigned __int64"; compilers other than
// Microsoft's get it here as a macro, because a typedef cannot take "unsigned".
#pragma once

#include <cstddef>

#if !defined(_MSC_VER) && !defined(__int64)
#define __int64 long long
#endif
