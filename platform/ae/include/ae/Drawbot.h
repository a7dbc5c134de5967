/* The host's drawing suites (Drawbot): custom controls and overlays draw with pens, brushes,
 * paths and images on the surface of a draw event. */
#pragma once

#include "ae/Basic.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Drawing runs through function tables that take opaque references. A draw event's DRAWBOT_DrawRef
   yields a supplier, which creates objects, and a surface, which receives the drawing. A path is
   created by the supplier, given its outline through the path suite, and then stroked with a pen
   or filled with a brush on the surface. Results come back through the out pointers, while the
   returned DRAWBOT_Err reports success or failure, so check it before using a result. */
typedef A_long DRAWBOT_Err;

typedef struct DRAWBOT_OpaqueDrawRef* DRAWBOT_DrawRef;
/* The supplier, surface, pen, brush, path and image references are aliases of this one pointer
   type. They can go to RetainObject and ReleaseObject without a cast, but the compiler does not
   notice a pen passed where a brush is expected. */
typedef struct DRAWBOT_OpaqueObject* DRAWBOT_ObjectRef;
typedef DRAWBOT_ObjectRef DRAWBOT_SupplierRef;
typedef DRAWBOT_ObjectRef DRAWBOT_SurfaceRef;
typedef DRAWBOT_ObjectRef DRAWBOT_PenRef;
typedef DRAWBOT_ObjectRef DRAWBOT_BrushRef;
typedef DRAWBOT_ObjectRef DRAWBOT_PathRef;
typedef DRAWBOT_ObjectRef DRAWBOT_ImageRef;

/* Alpha comes last here, whereas PF_Pixel and PF_PixelFloat put it first, so copy colours member
   by member. */
typedef struct DRAWBOT_ColorRGBA {
    float red, green, blue, alpha;
} DRAWBOT_ColorRGBA;

typedef struct DRAWBOT_PointF32 {
    float x, y;
} DRAWBOT_PointF32;

/* Holds a size, not the right and bottom edges of a PF_LRect: edges 10, 20, 110, 70 become left
   10, top 20, width 100, height 50. */
typedef struct DRAWBOT_RectF32 {
    float left, top, width, height;
} DRAWBOT_RectF32;

typedef A_long DRAWBOT_PixelLayout;
enum { kDRAWBOT_PixelLayout_24RGB = 0, kDRAWBOT_PixelLayout_24BGR = 1, kDRAWBOT_PixelLayout_32RGB = 2,
       kDRAWBOT_PixelLayout_32ARGB_Straight = 2, kDRAWBOT_PixelLayout_32BGR = 3,
       kDRAWBOT_PixelLayout_32BGRA_Straight = 3 };

typedef A_long DRAWBOT_FillType;
/* Default is the same value as Winding, not a third rule. With EvenOdd, a rectangle nested inside
   another in one path becomes a hole. */
enum { kDRAWBOT_FillType_EvenOdd = 0, kDRAWBOT_FillType_Winding = 1, kDRAWBOT_FillType_Default = 1 };

#define kDRAWBOT_DrawSuite "DRAWBOT Draw Suite"
#define kDRAWBOT_DrawSuite_Version1 1
#define kDRAWBOT_SupplierSuite "DRAWBOT Supplier Suite"
#define kDRAWBOT_SupplierSuite_Version1 1
#define kDRAWBOT_SurfaceSuite "DRAWBOT Surface Suite"
#define kDRAWBOT_SurfaceSuite_Version2 2
#define kDRAWBOT_PathSuite "DRAWBOT Path Suite"
#define kDRAWBOT_PathSuite_Version1 1

typedef struct DRAWBOT_DrawbotSuite1 {
    DRAWBOT_Err (*GetSupplier)(DRAWBOT_DrawRef in_drawbot_ref, DRAWBOT_SupplierRef* out_supplierP);
    DRAWBOT_Err (*GetSurface)(DRAWBOT_DrawRef in_drawbot_ref, DRAWBOT_SurfaceRef* out_surfaceP);
} DRAWBOT_DrawbotSuite1;

typedef struct DRAWBOT_SupplierSuite1 {
    DRAWBOT_Err (*NewPen)(DRAWBOT_SupplierRef in_supplier_ref, const DRAWBOT_ColorRGBA* in_colorP,
                          float in_size, DRAWBOT_PenRef* out_penP);
    DRAWBOT_Err (*NewBrush)(DRAWBOT_SupplierRef in_supplier_ref, const DRAWBOT_ColorRGBA* in_colorP,
                            DRAWBOT_BrushRef* out_brushP);
    /* in_row_bytes is the distance between row starts and may include padding: ten 32-bit pixels
       need at least 40 bytes. */
    DRAWBOT_Err (*NewImageFromBuffer)(DRAWBOT_SupplierRef in_supplier_ref, int in_width, int in_height,
                                      int in_row_bytes, DRAWBOT_PixelLayout in_pl, const void* in_dataP,
                                      DRAWBOT_ImageRef* out_imageP);
    DRAWBOT_Err (*NewPath)(DRAWBOT_SupplierRef in_supplier_ref, DRAWBOT_PathRef* out_pathP);
    /* The answer arrives in the out flag; the return value tells only whether the query worked. */
    DRAWBOT_Err (*SupportsPixelLayoutBGRA)(DRAWBOT_SupplierRef in_supplier_ref, A_Boolean* out_supports_bgraPB);
    DRAWBOT_Err (*PrefersPixelLayoutBGRA)(DRAWBOT_SupplierRef in_supplier_ref, A_Boolean* out_prefers_bgraPB);
    DRAWBOT_Err (*SupportsPixelLayoutARGB)(DRAWBOT_SupplierRef in_supplier_ref, A_Boolean* out_supports_argbPB);
    DRAWBOT_Err (*PrefersPixelLayoutARGB)(DRAWBOT_SupplierRef in_supplier_ref, A_Boolean* out_prefers_argbPB);
    DRAWBOT_Err (*RetainObject)(DRAWBOT_ObjectRef in_obj_ref);
    /* Balances one New call or one RetainObject; a missed release leaks the object. */
    DRAWBOT_Err (*ReleaseObject)(DRAWBOT_ObjectRef in_obj_ref);
} DRAWBOT_SupplierSuite1;

typedef struct DRAWBOT_SurfaceSuite2 {
    /* Pair each push with one PopStateStack, on error paths too, or state changes leak into later
       drawing. */
    DRAWBOT_Err (*PushStateStack)(DRAWBOT_SurfaceRef in_surface_ref);
    DRAWBOT_Err (*PopStateStack)(DRAWBOT_SurfaceRef in_surface_ref);
    DRAWBOT_Err (*StrokePath)(DRAWBOT_SurfaceRef in_surface_ref, DRAWBOT_PenRef in_pen_ref,
                              DRAWBOT_PathRef in_path_ref);
    DRAWBOT_Err (*FillPath)(DRAWBOT_SurfaceRef in_surface_ref, DRAWBOT_BrushRef in_brush_ref,
                            DRAWBOT_PathRef in_path_ref, DRAWBOT_FillType in_fill_type);
    DRAWBOT_Err (*DrawImage)(DRAWBOT_SurfaceRef in_surface_ref, DRAWBOT_ImageRef in_image_ref,
                             const DRAWBOT_PointF32* in_originP, float in_alpha);
} DRAWBOT_SurfaceSuite2;

typedef struct DRAWBOT_PathSuite1 {
    DRAWBOT_Err (*MoveTo)(DRAWBOT_PathRef in_path_ref, float in_x, float in_y);
    DRAWBOT_Err (*LineTo)(DRAWBOT_PathRef in_path_ref, float in_x, float in_y);
    DRAWBOT_Err (*AddRect)(DRAWBOT_PathRef in_path_ref, const DRAWBOT_RectF32* in_rectP);
    DRAWBOT_Err (*Close)(DRAWBOT_PathRef in_path_ref);
} DRAWBOT_PathSuite1;

/* The four suites a draw event uses, acquired together. */
typedef struct DRAWBOT_Suites {
    DRAWBOT_DrawbotSuite1* drawbot_suiteP;
    DRAWBOT_SupplierSuite1* supplier_suiteP;
    DRAWBOT_SurfaceSuite2* surface_suiteP;
    DRAWBOT_PathSuite1* path_suiteP;
} DRAWBOT_Suites;

#ifdef __cplusplus
}
#endif
