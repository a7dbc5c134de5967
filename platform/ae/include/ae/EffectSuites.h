/* PF suites of the effect API: handles, worlds, parameter UI, application colours and the custom-UI
 * drawing reference. */
#pragma once

#include "ae/Drawbot.h"
#include "ae/Effect.h"
#include "ae/EffectExtras.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Each suite is a table of host functions, requested by its name and version, and the version must
   match the struct it is read through. The custom-UI suite links events to drawing: it turns an
   event's context handle into the reference from which Drawbot obtains its supplier and surface.
   The handle suite manages the memory behind PF_Handle values, such as sequence data and arbitrary
   parameters. */
#define kPFHandleSuite "PF Handle Suite"
/* The constant's name says version 1 but the number requested is 2, so pass the constant. */
#define kPFHandleSuiteVersion1 2

/* Handles are relocatable: the master pointer (*handle) stays valid only while the handle is locked. */
typedef struct PF_HandleSuite1 {
    PF_Handle (*host_new_handle)(A_u_longlong size);
    /* Pair with host_unlock_handle, and fetch the pointer again after each new lock. */
    void* (*host_lock_handle)(PF_Handle pf_handle);
    void (*host_unlock_handle)(PF_Handle pf_handle);
    void (*host_dispose_handle)(PF_Handle pf_handle);
    A_u_longlong (*host_get_handle_size)(PF_Handle pf_handle);
    /* Takes the handle's address so that the handle itself can be replaced; continue with
       *handlePH afterwards. */
    PF_Err (*host_resize_handle)(A_u_longlong new_sizeL, PF_Handle* handlePH);
} PF_HandleSuite1;

#define kPFWorldSuite "PF World Suite"
#define kPFWorldSuiteVersion2 2

typedef struct PF_WorldSuite2 {
    /* Query this before casting PF_LayerDef::data: ARGB32 pixels take 4 bytes, ARGB64 8 and
       ARGB128 16. */
    PF_Err (*PF_GetPixelFormat)(const PF_EffectWorld* worldP, PF_PixelFormat* pixel_formatP);
} PF_WorldSuite2;

#define kPFParamUtilsSuite "PF Param Utils Suite"
#define kPFParamUtilsSuiteVersion3 3

typedef struct PF_ParamUtilsSuite3 {
    PF_Err (*PF_UpdateParamUI)(PF_ProgPtr effect_ref, PF_ParamIndex param_index, const PF_ParamDef* defP);
} PF_ParamUtilsSuite3;

#define kPFAppSuite "PF AE App Suite"
#define kPFAppSuiteVersion1 1

/* 16-bit colour channels, 0 to 65535. */
typedef struct PF_App_Color {
    /* Divide by 65535 for Drawbot's float colours: 65535 becomes 1.0. */
    A_u_short red, green, blue;
} PF_App_Color;

typedef A_long PF_App_ColorType;
enum { PF_App_Color_NONE = -1, PF_App_Color_FRAME = 0, PF_App_Color_FILL = 1, PF_App_Color_TEXT = 2,
       PF_App_Color_LIGHT_TINGE = 3, PF_App_Color_DARK_TINGE = 4, PF_App_Color_HILITE = 5,
       PF_App_Color_SHADOW = 6, PF_App_Color_PANEL_BACKGROUND = 26 };

typedef struct PF_AppSuite1 {
    PF_Err (*PF_AppGetBgColor)(PF_App_Color* bg_colorP);
    PF_Err (*PF_AppGetColor)(PF_App_ColorType color_type, PF_App_Color* app_colorP);
    /* Answers PF_Interrupt_CANCEL when the user cancels. */
    PF_Err (*PF_AppColorPickerDialog)(const A_char* dialog_title, const PF_PixelFloat* sample_colorP,
                                      PF_Boolean use_ws_to_monitor_xform, PF_PixelFloat* result_colorP);
} PF_AppSuite1;

#define kPFEffectCustomUISuite "PF Effect Custom UI Suite"
#define kPFEffectCustomUISuiteVersion2 2

typedef struct PF_EffectCustomUISuite2 {
    PF_Err (*PF_GetDrawingReference)(const PF_ContextH effect_contextH, DRAWBOT_DrawRef* referenceP);
} PF_EffectCustomUISuite2;

#ifdef __cplusplus
}
#endif
