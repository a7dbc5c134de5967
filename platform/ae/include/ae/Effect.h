/* The effect API: commands, the input and output records of every call, worlds, parameter
 * records and the host callbacks reached through the input record. */
#pragma once

#include "ae/Basic.h"
#include "ae/Errors.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Commands sent to the effect's entry point. */
typedef A_long PF_Cmd;
enum {
    PF_Cmd_ABOUT = 0,
    PF_Cmd_GLOBAL_SETUP = 1,
    PF_Cmd_UNUSED_0 = 2,
    PF_Cmd_GLOBAL_SETDOWN = 3,
    PF_Cmd_PARAMS_SETUP = 4,
    PF_Cmd_SEQUENCE_SETUP = 5,
    PF_Cmd_SEQUENCE_RESETUP = 6,
    PF_Cmd_SEQUENCE_FLATTEN = 7,
    PF_Cmd_SEQUENCE_SETDOWN = 8,
    PF_Cmd_DO_DIALOG = 9,
    PF_Cmd_FRAME_SETUP = 10,
    PF_Cmd_RENDER = 11,
    PF_Cmd_FRAME_SETDOWN = 12,
    PF_Cmd_USER_CHANGED_PARAM = 13,
    PF_Cmd_UPDATE_PARAMS_UI = 14,
    PF_Cmd_EVENT = 15,
    PF_Cmd_GET_EXTERNAL_DEPENDENCIES = 16,
    PF_Cmd_COMPLETELY_GENERAL = 17,
    PF_Cmd_QUERY_DYNAMIC_FLAGS = 18,
    PF_Cmd_AUDIO_RENDER = 19,
    PF_Cmd_AUDIO_SETUP = 20,
    PF_Cmd_AUDIO_SETDOWN = 21,
    PF_Cmd_ARBITRARY_CALLBACK = 22,
    PF_Cmd_SMART_PRE_RENDER = 23,
    PF_Cmd_SMART_RENDER = 24,
    PF_Cmd_RESERVED1 = 25,
    PF_Cmd_RESERVED2 = 26,
    PF_Cmd_RESERVED3 = 27,
    PF_Cmd_GET_FLATTENED_SEQUENCE_DATA = 28
};

typedef A_long PF_Fixed; /* 16.16 fixed point */
typedef A_FpLong PF_FpLong;
typedef A_FpShort PF_FpShort;
typedef A_Boolean PF_Boolean;
typedef A_long PF_ParamIndex;
typedef A_long PF_ParamValue;

/* A relocatable block of host memory: a pointer to the block's master pointer. */
typedef char** PF_Handle;

/* The host's reference to one effect instance (opaque). */
typedef struct PF_PrivateEffectRef* PF_ProgPtr;

typedef struct PF_RationalScale {
    A_long num;
    A_u_long den;
} PF_RationalScale;

typedef struct PF_LRect {
    A_long left, top, right, bottom;
} PF_LRect;
typedef PF_LRect PF_Rect;
typedef PF_LRect PF_UnionableRect;

typedef struct PF_Point {
    A_long h, v;
} PF_Point;

typedef struct PF_FixedPoint {
    PF_Fixed x, y;
} PF_FixedPoint;

typedef struct PF_Pixel {
    A_u_char alpha, red, green, blue;
} PF_Pixel;
typedef PF_Pixel PF_Pixel8;

typedef struct PF_Pixel16 {
    A_u_short alpha, red, green, blue;
} PF_Pixel16;

typedef struct PF_PixelFloat {
    PF_FpShort alpha, red, green, blue;
} PF_PixelFloat;
typedef PF_PixelFloat PF_Pixel32;

/* Pixel formats of worlds, as the World suite reports them. */
typedef A_long PF_PixelFormat;
enum {
    PF_PixelFormat_ARGB32 = AE_FOUR_CHAR('a', 'r', 'g', 'b'),
    PF_PixelFormat_ARGB64 = AE_FOUR_CHAR('a', 'e', '1', '6'),
    PF_PixelFormat_ARGB128 = AE_FOUR_CHAR('a', 'e', '3', '2'),
    PF_PixelFormat_GPU_BGRA128 = AE_FOUR_CHAR('@', 'C', 'D', 'A'),
    PF_PixelFormat_RESERVED = AE_FOUR_CHAR('@', 'C', 'D', 'a'),
    PF_PixelFormat_BGRA32 = AE_FOUR_CHAR('b', 'g', 'r', 'a'),
    PF_PixelFormat_VUYA32 = AE_FOUR_CHAR('v', 'u', 'y', 'a'),
    PF_PixelFormat_NTSCDV25 = AE_FOUR_CHAR('d', 'v', 'n', '2'),
    PF_PixelFormat_PALDV25 = AE_FOUR_CHAR('d', 'v', 'p', '2'),
    PF_PixelFormat_INVALID = AE_FOUR_CHAR('b', 'a', 'd', 'f')
};

/* An image the host hands out: the first pixel at data, rows rowbytes apart. origin_x/y is the
 * position of the first pixel in layer coordinates. The pixel format is asked of the World suite. */
typedef struct PF_LayerDef {
    void* reserved0;
    void* reserved1;
    A_long world_flags;
    void* data;
    A_long rowbytes;
    A_long width;
    A_long height;
    PF_UnionableRect extent_hint;
    void* platform_ref;
    A_long reserved_long1;
    void* reserved_long4;
    PF_RationalScale pix_aspect_ratio;
    void* reserved_long2;
    A_long origin_x;
    A_long origin_y;
    A_long reserved_long3;
    A_long dephault; /* layer parameter default: PF_LayerDefault_* */
} PF_LayerDef;
typedef PF_LayerDef PF_EffectWorld;

enum { PF_LayerDefault_MYSELF = -1, PF_LayerDefault_NONE = 0 };

/* Parameter types. */
typedef A_long PF_ParamType;
enum {
    PF_Param_LAYER = 0,
    PF_Param_SLIDER = 1,
    PF_Param_FIX_SLIDER = 2,
    PF_Param_ANGLE = 3,
    PF_Param_CHECKBOX = 4,
    PF_Param_COLOR = 5,
    PF_Param_POINT = 6,
    PF_Param_POPUP = 7,
    PF_Param_FLOAT_SLIDER = 10,
    PF_Param_ARBITRARY_DATA = 11,
    PF_Param_PATH = 12,
    PF_Param_GROUP_START = 13,
    PF_Param_GROUP_END = 14,
    PF_Param_BUTTON = 15,
    PF_Param_POINT_3D = 18
};

typedef A_long PF_ParamFlags;
enum {
    PF_ParamFlag_CANNOT_TIME_VARY = 1 << 1,
    PF_ParamFlag_CANNOT_INTERP = 1 << 2,
    PF_ParamFlag_COLLAPSE_TWIRLY = 1 << 5,
    PF_ParamFlag_START_COLLAPSED = PF_ParamFlag_COLLAPSE_TWIRLY,
    PF_ParamFlag_SUPERVISE = 1 << 6
};

typedef A_long PF_ParamUIFlags;
enum {
    PF_PUI_NONE = 0,
    PF_PUI_TOPIC = 1 << 0,
    PF_PUI_CONTROL = 1 << 1,
    PF_PUI_STD_CONTROL_ONLY = 1 << 2,
    PF_PUI_NO_ECW_UI = 1 << 3,
    PF_PUI_ECW_SEPARATOR = 1 << 4,
    PF_PUI_DISABLED = 1 << 5,
    PF_PUI_DONT_ERASE_TOPIC = 1 << 6,
    PF_PUI_DONT_ERASE_CONTROL = 1 << 7,
    PF_PUI_INVISIBLE = 1 << 8
};

typedef A_long PF_ChangeFlags;
enum { PF_ChangeFlag_NONE = 0, PF_ChangeFlag_CHANGED_VALUE = 1 };

typedef A_short PF_ValueDisplayFlags;
enum { PF_ValueDisplayFlag_NONE = 0, PF_ValueDisplayFlag_PERCENT = 1 };

typedef struct PF_SliderDef {
    PF_ParamValue value;
    PF_ParamValue valid_min, valid_max;
    PF_ParamValue slider_min, slider_max;
    PF_ParamValue dephault;
} PF_SliderDef;

/* Angles in 16.16 fixed-point degrees. */
typedef struct PF_AngleDef {
    PF_Fixed value;
    PF_Fixed dephault;
    PF_Fixed valid_min, valid_max;
} PF_AngleDef;

typedef struct PF_CheckBoxDef {
    PF_ParamValue value;
    PF_ParamValue dephault;
    const A_char* nameptr; /* text beside the box */
} PF_CheckBoxDef;

typedef struct PF_ColorDef {
    PF_Pixel value;
    PF_Pixel dephault;
} PF_ColorDef;

/* Values in 16.16 layer pixels (downsampled in renders); defaults in 16.16 percent of the layer. */
typedef struct PF_PointDef {
    PF_Fixed x_value, y_value;
    A_char reserved[3];
    PF_Boolean restrict_bounds;
    PF_Fixed x_dephault, y_dephault;
} PF_PointDef;

/* Choices count from 1; namesptr holds the choices separated by '|'. */
typedef struct PF_PopupDef {
    PF_ParamValue value;
    A_short num_choices;
    A_short dephault;
    const A_char* namesptr;
} PF_PopupDef;

typedef struct PF_FloatSliderDef {
    PF_FpLong value;
    PF_FpShort valid_min, valid_max;
    PF_FpShort slider_min, slider_max;
    PF_FpShort dephault;
    A_short precision;
    PF_ValueDisplayFlags display_flags;
    PF_FpShort curve_tolerance;
} PF_FloatSliderDef;

typedef PF_Handle PF_ArbitraryH;

/* refconPV is handed back as the first argument of every arbitrary-data callback. */
typedef struct PF_ArbitraryDef {
    A_short id;
    A_short pad;
    PF_ArbitraryH dephault; /* owned by the host once defined */
    PF_ArbitraryH value;
    void* refconPV;
} PF_ArbitraryDef;

typedef struct PF_ButtonDef {
    PF_ParamValue value;
    const A_char* namesptr; /* text on the button */
} PF_ButtonDef;

/* Values in layer pixels; defaults in percent of the layer. */
typedef struct PF_Point3DDef {
    PF_FpLong x_value, y_value, z_value;
    PF_FpLong x_dephault, y_dephault, z_dephault;
} PF_Point3DDef;

typedef union PF_ParamDefUnion {
    A_long id;          /* at definition: the parameter's unique id */
    A_long change_flag; /* in calls: PF_ChangeFlag_CHANGED_VALUE when the plug-in changed the value */
} PF_ParamDefUnion;

typedef union PF_ParamDefUnion2 {
    PF_LayerDef ld;
    PF_SliderDef sd;
    PF_AngleDef ad;
    PF_CheckBoxDef bd;
    PF_ColorDef cd;
    PF_PointDef td;
    PF_PopupDef pd;
    PF_FloatSliderDef fs_d;
    PF_ArbitraryDef arb_d;
    PF_ButtonDef button_d;
    PF_Point3DDef point3d_d;
} PF_ParamDefUnion2;

#define PF_MAX_EFFECT_PARAM_NAME_LEN 31

typedef struct PF_ParamDef {
    PF_ParamDefUnion uu;
    PF_ParamUIFlags ui_flags;
    A_short ui_width;
    A_short ui_height;
    PF_ParamType param_type;
    A_char name[PF_MAX_EFFECT_PARAM_NAME_LEN + 1];
    PF_ParamFlags flags;
    A_long unused;
    PF_ParamDefUnion2 u;
} PF_ParamDef;
typedef PF_ParamDef* PF_ParamDefPtr;
typedef PF_ParamDef** PF_ParamList;

/* Registration of custom user interface. */
enum { PF_CustomEFlag_NONE = 0, PF_CustomEFlag_COMP = 1, PF_CustomEFlag_LAYER = 2, PF_CustomEFlag_EFFECT = 4 };

typedef struct PF_CustomUIInfo {
    A_long reserved;
    A_long events; /* PF_CustomEFlag_* */
    A_long comp_ui_width, comp_ui_height, comp_ui_alignment;
    A_long layer_ui_width, layer_ui_height, layer_ui_alignment;
    A_long preview_ui_width, preview_ui_height, preview_ui_alignment;
} PF_CustomUIInfo;

/* Callbacks of the host reached through the input record. */
typedef struct PF_InteractCallbacks {
    PF_Err (*checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time, A_long time_step,
                             A_u_long time_scale, PF_ParamDef* param);
    PF_Err (*checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef* param);
    PF_Err (*add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def);
    PF_Err (*abort)(PF_ProgPtr effect_ref);
    PF_Err (*progress)(PF_ProgPtr effect_ref, A_long current, A_long total);
    PF_Err (*register_ui)(PF_ProgPtr effect_ref, PF_CustomUIInfo* cust_info);
} PF_InteractCallbacks;

typedef struct PF_ANSICallbacks {
    A_char* (*strcpy)(A_char* dest, const A_char* src);
} PF_ANSICallbacks;

typedef struct PF_UtilCallbacks {
    PF_ANSICallbacks ansi;
} PF_UtilCallbacks;

#define PF_ADD_PARAM(in_data, index, def) ((*(in_data)->inter.add_param)((in_data)->effect_ref, (index), (def)))
#define PF_CHECKOUT_PARAM(in_data, index, time, step, scale, param) \
    ((*(in_data)->inter.checkout_param)((in_data)->effect_ref, (index), (time), (step), (scale), (param)))
#define PF_CHECKIN_PARAM(in_data, param) ((*(in_data)->inter.checkin_param)((in_data)->effect_ref, (param)))
#define PF_PROGRESS(in_data, current, total) ((*(in_data)->inter.progress)((in_data)->effect_ref, (current), (total)))
#define PF_REGISTER_UI(in_data, info) ((*(in_data)->inter.register_ui)((in_data)->effect_ref, (info)))
#define PF_STRCPY(dest, src) ((*in_data->utils->ansi.strcpy)((dest), (src)))

/* The host's input record of one call. */
typedef struct PF_InData {
    PF_InteractCallbacks inter;
    PF_UtilCallbacks* utils;
    PF_ProgPtr effect_ref;
    A_long quality;
    A_long version_major, version_minor;
    A_long serial_num;
    A_long appl_id; /* four-character code of the host application */
    A_long num_params;
    A_long reserved;
    A_long current_time;
    A_long time_step;
    A_long total_time;
    A_long local_time_step;
    A_u_long time_scale;
    A_long field;
    PF_Fixed shutter_angle;
    A_long width, height; /* the source layer at full resolution */
    PF_Rect extent_hint;
    A_long output_origin_x, output_origin_y;
    PF_RationalScale downsample_x, downsample_y;
    PF_RationalScale pixel_aspect_ratio;
    A_long in_flags;
    PF_Handle global_data;
    PF_Handle sequence_data;
    PF_Handle frame_data;
    SPBasicSuite* pica_basicP;
    A_long pre_effect_source_origin_x, pre_effect_source_origin_y;
    PF_Fixed shutter_phase;
} PF_InData;

/* Out flags, first word. */
typedef A_long PF_OutFlags;
enum {
    PF_OutFlag_NONE = 0,
    PF_OutFlag_KEEP_RESOURCE_OPEN = 1 << 0,
    PF_OutFlag_WIDE_TIME_INPUT = 1 << 1,
    PF_OutFlag_NON_PARAM_VARY = 1 << 2,
    PF_OutFlag_SEQUENCE_DATA_NEEDS_FLATTENING = 1 << 4,
    PF_OutFlag_I_DO_DIALOG = 1 << 5,
    PF_OutFlag_USE_OUTPUT_EXTENT = 1 << 6,
    PF_OutFlag_SEND_DO_DIALOG = 1 << 7,
    PF_OutFlag_DISPLAY_ERROR_MESSAGE = 1 << 8,
    PF_OutFlag_I_EXPAND_BUFFER = 1 << 9,
    PF_OutFlag_PIX_INDEPENDENT = 1 << 10,
    PF_OutFlag_I_WRITE_INPUT_BUFFER = 1 << 11,
    PF_OutFlag_CUSTOM_UI = 1 << 15,
    PF_OutFlag_SEND_UPDATE_PARAMS_UI = 1 << 20,
    PF_OutFlag_FORCE_RERENDER = 1 << 22,
    PF_OutFlag_DEEP_COLOR_AWARE = 1 << 25
};

/* Out flags, second word. */
typedef A_long PF_OutFlags2;
enum {
    PF_OutFlag2_NONE = 0,
    PF_OutFlag2_I_USE_3D_CAMERA = 1 << 1,
    PF_OutFlag2_I_USE_3D_LIGHTS = 1 << 2,
    PF_OutFlag2_SUPPORTS_SMART_RENDER = 1 << 10,
    PF_OutFlag2_FLOAT_COLOR_AWARE = 1 << 12,
    PF_OutFlag2_SUPPORTS_GET_FLATTENED_SEQUENCE_DATA = 1 << 23,
    PF_OutFlag2_SUPPORTS_THREADED_RENDERING = 1 << 27
};

#define PF_MAX_RETURN_MSG_LEN 255

/* The plug-in's output record of one call. */
typedef struct PF_OutData {
    A_u_long my_version; /* packed version, see PF_VERSION */
    A_char name[32];
    PF_Handle global_data;
    A_long num_params;
    PF_Handle sequence_data;
    A_long flat_sdata_size;
    PF_Handle frame_data;
    A_long width, height;
    PF_Point origin;
    PF_OutFlags out_flags;
    A_char return_msg[PF_MAX_RETURN_MSG_LEN + 1];
    PF_OutFlags2 out_flags2;
} PF_OutData;

/* The host's packed version layout: build in bits 0-8, stage in 9-10, bug-fix in 11-14, minor in
 * 15-18, the low three bits of the major version in 19-21 and its bits 3-6 in 26-29. */
enum { PF_Stage_DEVELOP = 0, PF_Stage_ALPHA = 1, PF_Stage_BETA = 2, PF_Stage_RELEASE = 3 };
#define PF_VERSION(major, minor, bug, stage, build)                                                  \
    ((A_u_long)((((A_u_long)(major) >> 3) & 0xF) << 26 | ((A_u_long)(major) & 0x7) << 19 |           \
                ((A_u_long)(minor) & 0xF) << 15 | ((A_u_long)(bug) & 0xF) << 11 |                    \
                ((A_u_long)(stage) & 0x3) << 9 | ((A_u_long)(build) & 0x1FF)))

/* The effect kind registered with the host, and the application id of Premiere Pro. */
#define PF_Kind_EFFECT AE_FOUR_CHAR('e', 'F', 'K', 'T')
#define PF_ApplId_PREMIERE AE_FOUR_CHAR('P', 'r', 'M', 'r')

/* The effect's command entry. */
typedef PF_Err (*PF_EffectMainFunc)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                    PF_LayerDef* output, void* extra);

#ifdef __cplusplus
}
#endif
