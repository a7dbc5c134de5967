/* The per-command extra records: smart pre-render and smart render, user changes, custom-UI
 * events and arbitrary-data callbacks. */
#pragma once

#include "ae/Effect.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Smart pre-render and smart render ---- */

typedef A_long PF_Field;
/* The channels are separate bits that combine with OR: 1 + 2 + 4 + 8 gives 15 for ARGB. Test one
   channel with a bitwise AND, not with equality. */
typedef A_long PF_ChannelMask;
enum { PF_ChannelMask_ALPHA = 1, PF_ChannelMask_RED = 2, PF_ChannelMask_GREEN = 4, PF_ChannelMask_BLUE = 8,
       PF_ChannelMask_ARGB = 15 };

/* The same record appears in the pre-render and smart-render inputs, and it is also what
   checkout_layer takes. An effect that reads neighbouring pixels can copy the output request and
   enlarge rect before asking for its input. */
typedef struct PF_RenderRequest {
    PF_LRect rect;
    PF_Field field;
    PF_ChannelMask channel_mask;
    PF_Boolean preserve_rgb_of_zero_alpha;
    A_char unused[3];
    A_long reserved[4];
} PF_RenderRequest;

/* result_rect is the area the layer can supply for this request, and max_result_rect the largest
   it could supply for any request. Either may be smaller than the area asked for, or empty. */
typedef struct PF_CheckoutResult {
    PF_LRect result_rect;
    PF_LRect max_result_rect;
    PF_RationalScale par;
    A_long solid;
    A_long ref_width, ref_height;
    A_long reserved[6];
} PF_CheckoutResult;

typedef struct PF_PreRenderInput {
    PF_RenderRequest output_request;
    A_short bitdepth;
    A_short reserved;
    A_long reserved2[4];
} PF_PreRenderInput;

typedef void (*PF_DeletePreRenderDataFunc)(void* pre_render_data);

/* Pre-rendering reports areas here without drawing pixels. result_rect must lie within
   max_result_rect. */
typedef struct PF_PreRenderOutput {
    PF_LRect result_rect;
    PF_LRect max_result_rect;
    PF_Boolean solid;
    A_char reserved[3];
    A_long flags;
    /* Carries the plug-in's own data to the smart render, where it reappears as
       PF_SmartRenderInput::pre_render_data. It must outlive the pre-render call, so it cannot
       point to a local variable. */
    void* pre_render_data;
    /* The host frees pre_render_data through this function, so the function must match the way the
       data was allocated. */
    PF_DeletePreRenderDataFunc delete_pre_render_data_func;
} PF_PreRenderOutput;

typedef struct PF_PreRenderCallbacks {
    /* checkout_id is a number chosen by the plug-in, distinct for each checkout.
       checkout_layer_pixels later takes the same number to fetch the pixels; index and the time
       arguments only select what is requested here. */
    PF_Err (*checkout_layer)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_id,
                             const PF_RenderRequest* req, A_long what_time, A_long time_step, A_u_long time_scale,
                             PF_CheckoutResult* checkout_result);
} PF_PreRenderCallbacks;

typedef struct PF_PreRenderExtra {
    PF_PreRenderInput* input;
    PF_PreRenderOutput* output;
    PF_PreRenderCallbacks* cb;
} PF_PreRenderExtra;

typedef struct PF_SmartRenderInput {
    PF_RenderRequest output_request;
    A_short bitdepth;
    A_short reserved;
    void* pre_render_data;
} PF_SmartRenderInput;

typedef struct PF_SmartRenderCallbacks {
    /* Works only for a checkout_id declared during pre-render. The world belongs to the host, so
       do not use the pointer after checkin_layer_pixels. */
    PF_Err (*checkout_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_id, PF_EffectWorld** pixels);
    PF_Err (*checkin_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_id);
    PF_Err (*checkout_output)(PF_ProgPtr effect_ref, PF_EffectWorld** output);
} PF_SmartRenderCallbacks;

typedef struct PF_SmartRenderExtra {
    PF_SmartRenderInput* input;
    PF_SmartRenderCallbacks* cb;
} PF_SmartRenderExtra;

/* ---- User changes ---- */

typedef struct PF_UserChangedParamExtra {
    PF_ParamIndex param_index; /* host index of the changed parameter */
} PF_UserChangedParamExtra;

/* ---- Custom-UI events ---- */

typedef A_long PF_EventType;
/* The value 8 is skipped, so the numbers must stay explicit. */
enum {
    PF_Event_NEW_CONTEXT = 0,
    PF_Event_ACTIVATE = 1,
    PF_Event_DO_CLICK = 2,
    PF_Event_DRAG = 3,
    PF_Event_DRAW = 4,
    PF_Event_DEACTIVATE = 5,
    PF_Event_CLOSE_CONTEXT = 6,
    PF_Event_IDLE = 7,
    PF_Event_ADJUST_CURSOR = 9,
    PF_Event_KEYDOWN = 10,
    PF_Event_MOUSE_EXITED = 11
};

typedef A_long PF_WindowType;
/* These are consecutive numbers, unlike the PF_CustomEFlag bits used at registration: the comp
   window is 0 here but 1 there. Do not use one set for the other. */
enum { PF_Window_NONE = -1, PF_Window_COMP = 0, PF_Window_LAYER = 1, PF_Window_EFFECT = 2 };

typedef A_long PF_EffectArea;
enum { PF_EA_NONE = 0, PF_EA_PARAM_TITLE = 1, PF_EA_CONTROL = 2 };

typedef A_long PF_Modifiers;
/* Modifier bits combine: command or control with shift gives 0x300. Mask out the key of interest
   instead of comparing the whole value. */
enum { PF_Mod_NONE = 0, PF_Mod_CMD_CTRL_KEY = 0x100, PF_Mod_SHIFT_KEY = 0x200, PF_Mod_OPT_ALT_KEY = 0x800 };

typedef A_long PF_EventOutFlags;
enum { PF_EO_NONE = 0, PF_EO_HANDLED_EVENT = 1 };

/* One window context of custom UI. plugin_state slot 0 belongs to the plug-in from the
 * new-context event to the close-context event. */
typedef struct PF_Context {
    A_u_long magic;
    PF_WindowType w_type;
    A_long reserved;
    /* Each slot is wide enough for a pointer, so it can hold the address of an allocated state
       object. The plug-in must free such an object when the context closes. */
    A_intptr_t plugin_state[4];
    void* reserved_drawref;
    void* reserved_pane;
} PF_Context;
/* Reaching the context takes two dereferences, as in (*contextH)->w_type. */
typedef PF_Context** PF_ContextH;

/* Serves both clicks and the drags that follow them. */
typedef struct PF_DoClickEventInfo {
    A_u_long when;
    PF_Point screen_point;
    A_long num_clicks;
    PF_Modifiers modifiers;
    /* Values stored here during the click come back with its drags, which lets a drag know where
       it began. */
    A_intptr_t continue_refcon[4];
    PF_Boolean send_drag; /* set by the plug-in: later mouse moves arrive as drags */
    /* Marks the final drag of a gesture, the point at which to commit the change and drop
       temporary drag state. */
    PF_Boolean last_time;
    A_char reserved[2];
} PF_DoClickEventInfo;

typedef struct PF_DrawEventInfo {
    PF_Rect update_rect;
    A_long depth;
} PF_DrawEventInfo;

typedef struct PF_AdjustCursorEventInfo {
    PF_Point screen_point;
    PF_Modifiers modifiers;
    A_long set_cursor;
} PF_AdjustCursorEventInfo;

typedef struct PF_KeyDownEventInfo {
    A_u_long when;
    PF_Point screen_point;
    A_long char_code;
    PF_Modifiers modifiers;
} PF_KeyDownEventInfo;

/* The members share storage and carry no tag. Read only the one that matches
   PF_EventExtra::e_type; events such as idle or activate have no member here. */
typedef union PF_EventUnion {
    PF_DoClickEventInfo do_click;
    PF_DrawEventInfo draw;
    PF_KeyDownEventInfo key_down;
    PF_AdjustCursorEventInfo adjust_cursor;
} PF_EventUnion;

typedef struct PF_EffectWindowInfo {
    PF_ParamIndex index; /* host index of the control */
    PF_EffectArea area;
    PF_UnionableRect current_frame;
    PF_UnionableRect param_title_frame;
    A_long horiz_offset;
} PF_EffectWindowInfo;

/* Pass refcon as the first argument of both conversions. They overwrite the point in place, and
   its coordinates are 16.16 fixed point: 100 pixels is 100 * 65536 = 6553600. */
typedef struct PF_EventCallbacks {
    void* refcon;
    PF_Err (*source_to_frame)(void* refcon, PF_FixedPoint* point);
    PF_Err (*frame_to_source)(void* refcon, PF_FixedPoint* point);
} PF_EventCallbacks;

typedef struct PF_EventExtra {
    PF_ContextH contextH;
    PF_EventType e_type;
    PF_EventUnion u;
    PF_EffectWindowInfo effect_win;
    PF_EventCallbacks cbs;
    /* Set PF_EO_HANDLED_EVENT here once the plug-in has dealt with the event. */
    PF_EventOutFlags evt_out_flags;
} PF_EventExtra;

/* ---- Arbitrary-data callbacks ---- */

typedef A_long PF_ArbitraryFunc;
enum {
    PF_Arbitrary_NEW_FUNC = 0,
    PF_Arbitrary_DISPOSE_FUNC = 1,
    PF_Arbitrary_COPY_FUNC = 2,
    PF_Arbitrary_FLAT_SIZE_FUNC = 3,
    PF_Arbitrary_FLATTEN_FUNC = 4,
    PF_Arbitrary_UNFLATTEN_FUNC = 5,
    PF_Arbitrary_INTERP_FUNC = 6,
    PF_Arbitrary_COMPARE_FUNC = 7,
    PF_Arbitrary_PRINT_SIZE_FUNC = 8,
    PF_Arbitrary_PRINT_FUNC = 9,
    PF_Arbitrary_SCAN_FUNC = 10
};

typedef A_long PF_ArbCompareResult;
/* The unequal result is 3, so storing the outcome of a C comparison, which is 0 or 1, would not
   produce it. */
enum { PF_ArbCompare_EQUAL = 0, PF_ArbCompare_NOT_EQUAL = 3 };

typedef A_long PF_ArbPrintFlags;

typedef struct PF_ArbNewParams {
    void* refconPV;
    PF_ArbitraryH* arbPH;
} PF_ArbNewParams;

typedef struct PF_ArbDisposeParams {
    void* refconPV;
    PF_ArbitraryH arbH;
} PF_ArbDisposeParams;

/* The destination needs a handle of its own, because source and copy are disposed of separately. */
typedef struct PF_ArbCopyParams {
    void* refconPV;
    PF_ArbitraryH src_arbH;
    PF_ArbitraryH* dst_arbPH;
} PF_ArbCopyParams;

/* The size reported here determines the buffer passed to the flatten call, so both must compute
   the same length for the same value. */
typedef struct PF_ArbFlatSizeParams {
    void* refconPV;
    PF_ArbitraryH arbH;
    A_u_long* flat_data_sizePLu;
} PF_ArbFlatSizeParams;

typedef struct PF_ArbFlattenParams {
    void* refconPV;
    PF_ArbitraryH arbH;
    A_u_long buf_sizeLu;
    void* flat_dataPV;
} PF_ArbFlattenParams;

typedef struct PF_ArbUnflattenParams {
    void* refconPV;
    A_u_long buf_sizeLu;
    const void* flat_dataPV;
    PF_ArbitraryH* arbPH;
} PF_ArbUnflattenParams;

/* Creates a new value and leaves both inputs untouched. With linear blending, 10 on the left, 20
   on the right and tF 0.25 give 12.5. */
typedef struct PF_ArbInterpParams {
    void* refconPV;
    PF_ArbitraryH left_arbH;
    PF_ArbitraryH right_arbH;
    PF_FpLong tF; /* 0 to 1 */
    PF_ArbitraryH* interpPH;
} PF_ArbInterpParams;

typedef struct PF_ArbCompareParams {
    void* refconPV;
    PF_ArbitraryH a_arbH;
    PF_ArbitraryH b_arbH;
    PF_ArbCompareResult* compareP;
} PF_ArbCompareParams;

typedef struct PF_ArbPrintSizeParams {
    void* refconPV;
    PF_ArbitraryH arbH;
    A_u_long* print_sizePLu; /* text length + 1 */
} PF_ArbPrintSizeParams;

/* print_sizeLu is the buffer's capacity including the terminator, so a three-letter text needs 4. */
typedef struct PF_ArbPrintParams {
    void* refconPV;
    PF_ArbPrintFlags print_flags;
    PF_ArbitraryH arbH;
    A_u_long print_sizeLu;
    A_char* print_bufferPC;
} PF_ArbPrintParams;

typedef struct PF_ArbScanParams {
    void* refconPV;
    const A_char* bufPC;
    /* Bounds the read from bufPC; do not rely on a terminator inside that range. */
    A_u_long bytes_to_scanLu;
    PF_ArbitraryH* arbPH;
} PF_ArbScanParams;

/* which_function selects the valid union member, and id tells which kind of arbitrary data is
   meant, as set in PF_ArbitraryDef::id. */
typedef struct PF_ArbParamsExtra {
    PF_ArbitraryFunc which_function;
    A_short id;
    A_short padding;
    union {
        PF_ArbNewParams new_func_params;
        PF_ArbDisposeParams dispose_func_params;
        PF_ArbCopyParams copy_func_params;
        PF_ArbFlatSizeParams flat_size_func_params;
        PF_ArbFlattenParams flatten_func_params;
        PF_ArbUnflattenParams unflatten_func_params;
        PF_ArbInterpParams interp_func_params;
        PF_ArbCompareParams compare_func_params;
        PF_ArbPrintSizeParams print_size_func_params;
        PF_ArbPrintParams print_func_params;
        PF_ArbScanParams scan_func_params;
    } u;
} PF_ArbParamsExtra;

#ifdef __cplusplus
}
#endif
