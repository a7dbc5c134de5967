/* Basic types of the host's C API and the basic suite through which every other suite is
 * acquired by name and version. Our own declarations, written from what the plug-ins use. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t A_long;
typedef uint32_t A_u_long;
typedef int16_t A_short;
typedef uint16_t A_u_short;
typedef char A_char;
typedef unsigned char A_u_char;
typedef unsigned char A_Boolean;
typedef double A_FpLong;
typedef float A_FpShort;
typedef int32_t A_Err;
typedef uint16_t A_UTF16Char;
typedef uint64_t A_u_longlong;
typedef intptr_t A_intptr_t;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/* A time as a rational number of seconds: value / scale. */
typedef struct A_Time {
    A_long value;
    A_u_long scale;
} A_Time;

/* Row-vector convention: translation in mat[3][0..2]. */
typedef struct A_Matrix4 {
    A_FpLong mat[4][4];
} A_Matrix4;

typedef struct A_FloatPoint {
    A_FpLong x, y;
} A_FloatPoint;

typedef struct A_FloatPoint3 {
    A_FpLong x, y, z;
} A_FloatPoint3;

typedef struct A_LRect {
    A_long left, top, right, bottom;
} A_LRect;

/* Suite access: a suite is a table of C functions, found by name and version. */
typedef int32_t SPErr;
#define kSPNoError 0
#define kSPSuiteNotFoundError 0x53214e46 /* 'S!NF' */

typedef struct SPBasicSuite {
    SPErr (*AcquireSuite)(const char* name, int32_t version, const void** suite);
    SPErr (*ReleaseSuite)(const char* name, int32_t version);
} SPBasicSuite;

/* Four-character codes as the host writes them: big-endian multi-character constants. */
#define AE_FOUR_CHAR(a, b, c, d) \
    ((A_long)(((uint32_t)(a) << 24) | ((uint32_t)(b) << 16) | ((uint32_t)(c) << 8) | (uint32_t)(d)))

#ifdef __cplusplus
}
#endif
