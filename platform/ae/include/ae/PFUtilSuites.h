/* PF suites with which an input module copies texts into host records and fills worlds. */
#pragma once

#include "ae/Effect.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kPFANSISuite "PF ANSI Suite"
#define kPFANSISuiteVersion1 1
typedef struct PF_ANSICallbacksSuite1 {
    /* Copies a NUL-terminated text; the destination must have room for it. */
    A_char* (*strcpy)(A_char* dest, const A_char* src);
} PF_ANSICallbacksSuite1;

#define kPFFillMatteSuite "PF Fill Matte Suite"
#define kPFFillMatteSuiteVersion2 2
typedef struct PF_FillMatteSuite2 {
    /* Fills a rectangle of the world (null: the whole world) with one colour; effect_ref may be null. */
    PF_Err (*fill)(PF_ProgPtr effect_ref, const PF_Pixel* color, const PF_Rect* dst_rect, PF_EffectWorld* world);
} PF_FillMatteSuite2;

#ifdef __cplusplus
}
#endif
