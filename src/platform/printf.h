// Format checks for the system's printf-like functions: OS_PRINTF(string, first) marks argument
// `string` as a printf format whose arguments start at `first`, in the dialect of the C library the
// program prints with. MinGW's C++ programs print through its C99 printf (%zu, %ju, %lld as glibc),
// which GCC's plain `printf` check does not know there; its headers name the dialect they use.
#pragma once
#include <cstdio>

#if defined(__MINGW_PRINTF_FORMAT)
#define OS_PRINTF(string, first) __attribute__((format(__MINGW_PRINTF_FORMAT, string, first)))
#else
#define OS_PRINTF(string, first) __attribute__((format(printf, string, first)))
#endif
