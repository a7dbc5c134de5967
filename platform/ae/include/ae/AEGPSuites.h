/* The AEGP suites an effect uses: its effect, project, items, footage, compositions, layers,
 * cameras, lights, streams and expressions, undo groups, scripts, memory, compute cache and
 * hashing. Each struct is one version of a suite; the name of the struct is the accessor's. */
#pragma once

#include "ae/Effect.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Names the plug-in on whose behalf a call creates a handle, reference or value. */
typedef A_long AEGP_PluginID;
typedef void* AEGP_GlobalRefcon;

/* These handles point to structs that are only declared, so a plug-in can pass them on but not
   look inside. The distinct tags let the compiler reject an AEGP_ItemH where an AEGP_CompH is
   needed. */
typedef struct AEGP_OpaqueEffectRef* AEGP_EffectRefH;
typedef struct AEGP_OpaqueProject* AEGP_ProjectH;
typedef struct AEGP_OpaqueItem* AEGP_ItemH;
typedef struct AEGP_OpaqueFootage* AEGP_FootageH;
typedef struct AEGP_OpaqueComp* AEGP_CompH;
typedef struct AEGP_OpaqueLayer* AEGP_LayerH;
typedef struct AEGP_OpaqueLayerRenderOptions* AEGP_LayerRenderOptionsH;
typedef struct AEGP_OpaqueStreamRef* AEGP_StreamRefH;
/* Not the address of the memory: AEGP_LockMemHandle gives that, and it may be used only until
   AEGP_UnlockMemHandle. */
typedef struct AEGP_OpaqueMemHandle* AEGP_MemHandle;

typedef A_u_longlong AEGP_MemSize;
typedef A_long AEGP_MemFlag;
/* CLEAR zero-fills the new memory. The importer depends on it, because SetDefaultOptions leaves
   the reserved bytes of InputOptions unwritten. The values are bits: CLEAR | QUIET is 3. */
enum { AEGP_MemFlag_NONE = 0, AEGP_MemFlag_CLEAR = 1, AEGP_MemFlag_QUIET = 2 };

typedef A_long AEGP_ItemType;
/* Plain numbers, to be compared with ==, not bits: SOLID is 3 but is not FOLDER | COMP. */
enum { AEGP_ItemType_NONE = 0, AEGP_ItemType_FOLDER = 1, AEGP_ItemType_COMP = 2, AEGP_ItemType_SOLID = 3,
       AEGP_ItemType_FOOTAGE = 4 };

typedef A_long AEGP_ObjectType;
/* NONE is -1 because 0 is a real type: a zero-initialised variable reads as an AV layer, not as
   "no type". */
enum { AEGP_ObjectType_NONE = -1, AEGP_ObjectType_AV = 0, AEGP_ObjectType_LIGHT = 1, AEGP_ObjectType_CAMERA = 2,
       AEGP_ObjectType_TEXT = 3, AEGP_ObjectType_VECTOR = 4, AEGP_ObjectType_NULL = 5 };

typedef A_long AEGP_LightType;
/* Here too 0 is a real type, PARALLEL, so initialise with NONE where "not known yet" matters. */
enum { AEGP_LightType_NONE = -1, AEGP_LightType_PARALLEL = 0, AEGP_LightType_SPOT = 1, AEGP_LightType_POINT = 2,
       AEGP_LightType_AMBIENT = 3 };

typedef A_long AEGP_CameraType;
enum { AEGP_CameraType_NONE = -1, AEGP_CameraType_PERSPECTIVE = 0, AEGP_CameraType_ORTHOGRAPHIC = 1 };

typedef A_long AEGP_LTimeMode;
/* Layer time counts from the layer's own start, composition time from the composition's. A time
   must be passed with the mode it was measured in. */
enum { AEGP_LTimeMode_LayerTime = 0, AEGP_LTimeMode_CompTime = 1 };

typedef A_long AEGP_LayerFlags;
/* Bits with gaps between them: test with &, not ==, since other bits may be set as well. An active
   video layer in 3D has at least 1 + 2048 = 2049. */
enum {
    AEGP_LayerFlag_NONE = 0,
    AEGP_LayerFlag_VIDEO_ACTIVE = 1 << 0,
    AEGP_LayerFlag_AUDIO_ACTIVE = 1 << 1,
    AEGP_LayerFlag_LOCKED = 1 << 3,
    AEGP_LayerFlag_SHY = 1 << 4,
    AEGP_LayerFlag_SOLO = 1 << 7,
    AEGP_LayerFlag_NULL_LAYER = 1 << 9,
    AEGP_LayerFlag_LAYER_IS_3D = 1 << 11
};

/* Layer properties by number. */
typedef A_long AEGP_LayerStream;
/* The values are the host's numbers and have gaps, such as 4 to 8, so they must stay explicit. The
   rotation of a 3D layer is spread over ORIENTATION and the three rotations about x, y and z. */
enum {
    AEGP_LayerStream_ANCHORPOINT = 0, /* a camera's or light's point of interest */
    AEGP_LayerStream_POSITION = 1,
    AEGP_LayerStream_SCALE = 2,
    AEGP_LayerStream_ROTATION = 3, /* about z */
    AEGP_LayerStream_OPACITY = 4,
    AEGP_LayerStream_ROTATE_X = 8,
    AEGP_LayerStream_ROTATE_Y = 9,
    AEGP_LayerStream_ORIENTATION = 10,
    AEGP_LayerStream_ZOOM = 11,
    AEGP_LayerStream_INTENSITY = 16, /* percent */
    AEGP_LayerStream_COLOR = 17,
    AEGP_LayerStream_CONE_ANGLE = 18,   /* degrees */
    AEGP_LayerStream_CONE_FEATHER = 19, /* percent */
    AEGP_LayerStream_LIGHT_FALLOFF_TYPE = 40, /* 1 none, 2 smooth, 3 inverse square clamped */
    AEGP_LayerStream_LIGHT_FALLOFF_START = 41,
    AEGP_LayerStream_LIGHT_FALLOFF_DISTANCE = 42
};

typedef A_long AEGP_DynStreamFlags;
/* Bits with the values 1, 2 and 16; AEGP_SetDynamicStreamFlag changes one of them per call. */
enum { AEGP_DynStreamFlag_ACTIVE_EYEBALL = 1 << 0, AEGP_DynStreamFlag_HIDDEN = 1 << 1,
       AEGP_DynStreamFlag_DISABLED = 1 << 4 };

typedef A_long AEGP_StreamType;
/* Tells which member of AEGP_StreamVal2 holds the value: OneD goes with one_d, COLOR with color,
   ARB with arbH, LAYER_ID with layer_id. The spatial and plain forms share three_d or two_d. With
   NO_DATA there is no member to read. */
enum { AEGP_StreamType_NO_DATA = 0, AEGP_StreamType_ThreeD_SPATIAL = 1, AEGP_StreamType_ThreeD = 2,
       AEGP_StreamType_TwoD_SPATIAL = 3, AEGP_StreamType_TwoD = 4, AEGP_StreamType_OneD = 5,
       AEGP_StreamType_COLOR = 6, AEGP_StreamType_ARB = 7, AEGP_StreamType_LAYER_ID = 12 };

typedef A_FpLong AEGP_OneDVal;
typedef struct AEGP_TwoDVal { A_FpLong x, y; } AEGP_TwoDVal;
typedef struct AEGP_ThreeDVal { A_FpLong x, y, z; } AEGP_ThreeDVal;
typedef struct AEGP_FourDVal { A_FpLong v[4]; } AEGP_FourDVal;
/* Alpha comes first: the initialiser {1, 0.5, 0, 0} means alpha 1 and red 0.5, not red 1 and green
   0.5. */
typedef struct AEGP_ColorVal { A_FpLong alphaF, redF, greenF, blueF; } AEGP_ColorVal;
typedef A_long AEGP_LayerIDVal; /* 0: no layer */

/* Carries no tag of its own, so the stream's type must be known before a member is read; reading
   another member yields meaningless numbers. */
typedef union AEGP_StreamVal2 {
    AEGP_FourDVal four_d;
    AEGP_ThreeDVal three_d;
    AEGP_TwoDVal two_d;
    AEGP_OneDVal one_d;
    AEGP_ColorVal color;
    PF_Handle arbH;
    AEGP_LayerIDVal layer_id;
} AEGP_StreamVal2;

/* A value filled by AEGP_GetNewStreamValue has to be returned through AEGP_DisposeStreamValue,
   even if just one number was read from it. */
typedef struct AEGP_StreamValue2 {
    AEGP_StreamRefH streamH;
    AEGP_StreamVal2 val;
} AEGP_StreamValue2;

typedef struct AEGP_FootageLayerKey {
    A_long layer_idL;
    A_long layer_indexL;
    A_char nameAC[64];
} AEGP_FootageLayerKey;

typedef struct AEGP_FileSequenceImportOptions {
    A_Boolean all_in_folderB;
    A_Boolean force_alphabeticalB;
    A_long start_frameL;
    A_long end_frameL;
} AEGP_FileSequenceImportOptions;

typedef A_long AEGP_InterpretationStyle;
/* The two NO_DIALOG styles import without asking the user; DIALOG_OK lets the host open a dialog,
   which is unsuitable for unattended imports. */
enum { AEGP_InterpretationStyle_NO_DIALOG_GUESS = 0, AEGP_InterpretationStyle_DIALOG_OK = 1,
       AEGP_InterpretationStyle_NO_DIALOG_NO_GUESS = 2 };

/* The host finds a suite by this name together with a version number, so both have to go into the
   acquire call unchanged. */
#define kAEGPPFInterfaceSuite "AEGP PF Interface Suite"
#define kAEGPPFInterfaceSuiteVersion1 1
/* A table of function pointers that the host fills. Calls go by position, so inserting, removing
   or reordering members makes a call reach a different function. */
typedef struct AEGP_PFInterfaceSuite1 {
    A_Err (*AEGP_GetEffectLayer)(PF_ProgPtr effect_ref, AEGP_LayerH* layerPH);
    /* The reference is new and belongs to the caller, who gives it back with AEGP_DisposeEffect
       from the effect suite. */
    A_Err (*AEGP_GetNewEffectForEffect)(AEGP_PluginID aegp_plugin_id, PF_ProgPtr effect_ref,
                                        AEGP_EffectRefH* effectPH);
    /* The time is what_time / time_scale seconds: 48 at a scale of 24 is 2 seconds. The result is
       on the composition's clock. */
    A_Err (*AEGP_ConvertEffectToCompTime)(PF_ProgPtr effect_ref, A_long what_time, A_u_long time_scale,
                                          A_Time* comp_timePT);
    /* A null camera with no error when the composition has no camera at that time. */
    A_Err (*AEGP_GetEffectCamera)(PF_ProgPtr effect_ref, const A_Time* comp_timePT, AEGP_LayerH* camera_layerPH);
} AEGP_PFInterfaceSuite1;

#define kAEGPEffectSuite "AEGP Effect Suite"
#define kAEGPEffectSuiteVersion2 2
typedef struct AEGP_EffectSuite2 {
    A_Err (*AEGP_DisposeEffect)(AEGP_EffectRefH effectH);
} AEGP_EffectSuite2;

#define kAEGPProjSuite "AEGP Proj Suite"
/* The 6 is part of the struct's name; the host is asked for version 9. Passing 6 would request a
   different table. */
#define kAEGPProjSuiteVersion6 9
typedef struct AEGP_ProjSuite6 {
    A_Err (*AEGP_GetNumProjects)(A_long* num_projPL);
    /* Indexes start at 0, so the last valid one is the count minus 1. */
    A_Err (*AEGP_GetProjectByIndex)(A_long proj_indexL, AEGP_ProjectH* projPH);
    A_Err (*AEGP_GetProjectRootFolder)(AEGP_ProjectH projH, AEGP_ItemH* root_folderPH);
} AEGP_ProjSuite6;

#define kAEGPItemSuite "AEGP Item Suite"
#define kAEGPItemSuiteVersion6 10
#define kAEGPItemSuiteVersion9 14
typedef struct AEGP_ItemSuite6 {
    /* Starts a walk over the project: pass each item found to AEGP_GetNextProjItem until that
       gives null. */
    A_Err (*AEGP_GetFirstProjItem)(AEGP_ProjectH projectH, AEGP_ItemH* itemPH);
    /* A null item after the last one. */
    A_Err (*AEGP_GetNextProjItem)(AEGP_ProjectH projectH, AEGP_ItemH itemH, AEGP_ItemH* next_itemPH);
    A_Err (*AEGP_GetItemType)(AEGP_ItemH itemH, AEGP_ItemType* item_typeP);
    A_Err (*AEGP_GetItemParentFolder)(AEGP_ItemH itemH, AEGP_ItemH* parent_folder_itemPH);
    A_Err (*AEGP_GetItemDimensions)(AEGP_ItemH itemH, A_long* widthPL, A_long* heightPL);
} AEGP_ItemSuite6;

typedef struct AEGP_ItemSuite9 {
    /* The name as a NUL-terminated UTF-16 text in a new memory handle that the caller frees. */
    A_Err (*AEGP_GetItemName)(AEGP_PluginID pluginID, AEGP_ItemH itemH, AEGP_MemHandle* unicode_namePH);
    /* The name must be UTF-16 and end in NUL. The trailing 0 in parent_folderH0 marks an argument
       that may be null, a convention found throughout these suites. */
    A_Err (*AEGP_CreateNewFolder)(const A_UTF16Char* nameZ, AEGP_ItemH parent_folderH0,
                                  AEGP_ItemH* new_folderPH);
} AEGP_ItemSuite9;

#define kAEGPFootageSuite "AEGP Footage Suite"
#define kAEGPFootageSuiteVersion5 11
typedef struct AEGP_FootageSuite5 {
    A_Err (*AEGP_GetMainFootageFromItem)(AEGP_ItemH itemH, AEGP_FootageH* footagePH);
    /* The new footage belongs to the caller until AEGP_AddFootageToProject succeeds. If it is not
       added, AEGP_DisposeFootage has to free it. */
    A_Err (*AEGP_NewFootage)(AEGP_PluginID aegp_plugin_id, const A_UTF16Char* pathZ,
                             const AEGP_FootageLayerKey* layer_infoP0,
                             const AEGP_FileSequenceImportOptions* sequence_optionsP0,
                             AEGP_InterpretationStyle interp_style, void* reserved, AEGP_FootageH* footagePH);
    /* The project takes the footage over. */
    A_Err (*AEGP_AddFootageToProject)(AEGP_FootageH footageH, AEGP_ItemH folderH, AEGP_ItemH* added_itemPH0);
    /* Meant for footage that was not added; footage obtained from an item belongs to the project
       and must not be disposed of here. */
    A_Err (*AEGP_DisposeFootage)(AEGP_FootageH footageH);
    /* A null handle when the footage has no file. */
    A_Err (*AEGP_GetFootagePath)(AEGP_FootageH footageH, A_long frame_numL, A_long file_indexL,
                                 AEGP_MemHandle* unicode_pathPH);
} AEGP_FootageSuite5;

#define kAEGPCompSuite "AEGP Comp Suite"
#define kAEGPCompSuiteVersion4 9
#define kAEGPCompSuiteVersion11 25
typedef struct AEGP_CompSuite4 {
    /* Valid for items of type AEGP_ItemType_COMP, so ask AEGP_GetItemType first when walking the
       project. AEGP_GetItemFromComp goes the other way. */
    A_Err (*AEGP_GetCompFromItem)(AEGP_ItemH itemH, AEGP_CompH* compPH);
    A_Err (*AEGP_GetItemFromComp)(AEGP_CompH compH, AEGP_ItemH* itemPH);
} AEGP_CompSuite4;

typedef struct AEGP_CompSuite11 {
    /* A null duration gives the host's default duration. */
    A_Err (*AEGP_CreateNullInComp)(const A_UTF16Char* utf_nameZ, AEGP_CompH parent_compH,
                                   const A_Time* durationPT0, AEGP_LayerH* new_null_solidPH);
} AEGP_CompSuite11;

#define kAEGPLayerSuite "AEGP Layer Suite"
#define kAEGPLayerSuiteVersion8 14
typedef struct AEGP_LayerSuite8 {
    A_Err (*AEGP_GetCompNumLayers)(AEGP_CompH compH, A_long* num_layersPL);
    /* Index 0 is the top layer. */
    A_Err (*AEGP_GetCompLayerByIndex)(AEGP_CompH compH, A_long layer_indexL, AEGP_LayerH* layerPH);
    /* Ask this before AEGP_AddLayer: some combinations are impossible, such as a composition
       placed inside itself. */
    A_Err (*AEGP_IsAddLayerValid)(AEGP_ItemH item_to_addH, AEGP_CompH into_compH, A_Boolean* validPB);
    A_Err (*AEGP_AddLayer)(AEGP_ItemH item_to_addH, AEGP_CompH into_compH, AEGP_LayerH* added_layerPH0);
    A_Err (*AEGP_GetLayerFromLayerID)(AEGP_CompH parent_compH, AEGP_LayerIDVal id, AEGP_LayerH* layerPH);
    A_Err (*AEGP_GetLayerObjectType)(AEGP_LayerH layerH, AEGP_ObjectType* object_type);
    /* The id stays with the layer when the stack is reordered, while its index changes. Keep the
       id and turn it back into a layer with AEGP_GetLayerFromLayerID. */
    A_Err (*AEGP_GetLayerID)(AEGP_LayerH layerH, AEGP_LayerIDVal* id);
    /* Yields up to two new memory handles, both to be freed by the caller; pass null for a name
       that is not wanted. */
    A_Err (*AEGP_GetLayerName)(AEGP_PluginID pluginID, AEGP_LayerH layerH, AEGP_MemHandle* utf_layer_namePH0,
                               AEGP_MemHandle* utf_source_namePH0);
    /* A null item for layers without a source. */
    A_Err (*AEGP_GetLayerSourceItem)(AEGP_LayerH layerH, AEGP_ItemH* source_itemPH);
    A_Err (*AEGP_GetLayerIndex)(AEGP_LayerH layerH, A_long* layer_indexPL);
    A_Err (*AEGP_ReorderLayer)(AEGP_LayerH layerH, A_long layer_indexL);
    A_Err (*AEGP_GetLayerFlags)(AEGP_LayerH layerH, AEGP_LayerFlags* layer_flagsP);
    /* Takes one flag at a time, so changing two flags needs two calls. */
    A_Err (*AEGP_SetLayerFlag)(AEGP_LayerH layerH, AEGP_LayerFlags single_flag, A_Boolean valueB);
    A_Err (*AEGP_GetLayerParentComp)(AEGP_LayerH layerH, AEGP_CompH* compPH);
    A_Err (*AEGP_GetLayerDuration)(AEGP_LayerH layerH, AEGP_LTimeMode time_mode, A_Time* durationPT);
    A_Err (*AEGP_GetLayerOffset)(AEGP_LayerH layerH, A_Time* offsetPT);
    A_Err (*AEGP_GetLayerInPoint)(AEGP_LayerH layerH, AEGP_LTimeMode time_mode, A_Time* in_pointPT);
    /* Has no time mode parameter: the time is composition time, and a layer time must be converted
       first. */
    A_Err (*AEGP_GetLayerToWorldXform)(AEGP_LayerH aegp_layerH, const A_Time* comp_timeP, A_Matrix4* transform);
} AEGP_LayerSuite8;

#define kAEGPLightSuite "AEGP Light Suite"
#define kAEGPLightSuiteVersion2 2
typedef struct AEGP_LightSuite2 {
    /* Needs a light layer: check for AEGP_ObjectType_LIGHT with AEGP_GetLayerObjectType before
       calling. */
    A_Err (*AEGP_GetLightType)(AEGP_LayerH light_layerH, AEGP_LightType* light_type);
} AEGP_LightSuite2;

#define kAEGPCameraSuite "AEGP Camera Suite"
#define kAEGPCameraSuiteVersion2 2
typedef struct AEGP_CameraSuite2 {
    A_Err (*AEGP_GetCameraType)(AEGP_LayerH aegp_layerH, AEGP_CameraType* camera_type);
} AEGP_CameraSuite2;

#define kAEGPLayerRenderOptionsSuite "AEGP Layer Render Options Suite"
#define kAEGPLayerRenderOptionsSuiteVersion2 2
typedef struct AEGP_LayerRenderOptionsSuite2 {
    /* The options object is the caller's and must go to AEGP_Dispose, also when AEGP_GetTimeStep
       fails. */
    A_Err (*AEGP_NewFromLayer)(AEGP_PluginID plugin_id, AEGP_LayerH layerH, AEGP_LayerRenderOptionsH* optionsPH);
    A_Err (*AEGP_GetTimeStep)(AEGP_LayerRenderOptionsH optionsH, A_Time* time_step);
    A_Err (*AEGP_Dispose)(AEGP_LayerRenderOptionsH optionsH);
} AEGP_LayerRenderOptionsSuite2;

#define kAEGPStreamSuite "AEGP Stream Suite"
/* The three versions complement each other here: a stream made through version 2 or 5 of the
   struct is disposed of through AEGP_StreamSuite4. */
#define kAEGPStreamSuiteVersion2 7
#define kAEGPStreamSuiteVersion4 9
#define kAEGPStreamSuiteVersion5 10
typedef struct AEGP_StreamSuite2 {
    /* param_index is the host index (0 is the effect's input layer). */
    A_Err (*AEGP_GetNewEffectStreamByIndex)(AEGP_PluginID aegp_plugin_id, AEGP_EffectRefH effect_refH,
                                            PF_ParamIndex param_index, AEGP_StreamRefH* streamPH);
} AEGP_StreamSuite2;

typedef struct AEGP_StreamSuite4 {
    A_Err (*AEGP_DisposeStream)(AEGP_StreamRefH streamH);
} AEGP_StreamSuite4;

typedef struct AEGP_StreamSuite5 {
    /* Reads a value straight from the layer without a stream reference, so no stream has to be
       disposed of. A true pre_expressionB gives the value before the expression is applied. */
    A_Err (*AEGP_GetLayerStreamValue)(AEGP_LayerH layerH, AEGP_LayerStream which_stream, AEGP_LTimeMode time_mode,
                                      const A_Time* timePT, A_Boolean pre_expressionB, AEGP_StreamVal2* stream_valP,
                                      AEGP_StreamType* stream_typeP0);
    A_Err (*AEGP_GetNewLayerStream)(AEGP_PluginID aegp_plugin_id, AEGP_LayerH layerH,
                                    AEGP_LayerStream which_stream, AEGP_StreamRefH* streamPH);
    /* Two things need cleaning up after this path: the value, through AEGP_DisposeStreamValue, and
       then the stream itself. */
    A_Err (*AEGP_GetNewStreamValue)(AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH streamH,
                                    AEGP_LTimeMode time_mode, const A_Time* timePT, A_Boolean pre_expressionB,
                                    AEGP_StreamValue2* valueP);
    A_Err (*AEGP_DisposeStreamValue)(AEGP_StreamValue2* valueP);
    A_Err (*AEGP_SetStreamValue)(AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH streamH, AEGP_StreamValue2* valueP);
    A_Err (*AEGP_GetStreamName)(AEGP_PluginID pluginID, AEGP_StreamRefH streamH, A_Boolean force_englishB,
                                AEGP_MemHandle* utf_stream_namePH);
    /* The state is separate from the text: an expression can be switched off and keep its text. */
    A_Err (*AEGP_GetExpressionState)(AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH streamH, A_Boolean* enabledPB);
    A_Err (*AEGP_SetExpressionState)(AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH streamH, A_Boolean enabledB);
    /* The text comes in a new memory handle that the caller frees. */
    A_Err (*AEGP_GetExpression)(AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH streamH,
                                AEGP_MemHandle* unicodeHZ);
    /* An empty text clears the expression. */
    A_Err (*AEGP_SetExpression)(AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH streamH,
                                const A_UTF16Char* expressionP);
} AEGP_StreamSuite5;

#define kAEGPDynamicStreamSuite "AEGP Dynamic Stream Suite"
#define kAEGPDynamicStreamSuiteVersion4 5
typedef struct AEGP_DynamicStreamSuite4 {
    A_Err (*AEGP_GetDynamicStreamFlags)(AEGP_StreamRefH streamH, AEGP_DynStreamFlags* flagsP);
    A_Err (*AEGP_SetDynamicStreamFlag)(AEGP_StreamRefH streamH, AEGP_DynStreamFlags one_flag, A_Boolean undoableB,
                                       A_Boolean setB);
    A_Err (*AEGP_SetStreamName)(AEGP_StreamRefH streamH, const A_UTF16Char* nameZ);
} AEGP_DynamicStreamSuite4;

#define kAEGPUtilitySuite "AEGP Utility Suite"
#define kAEGPUtilitySuiteVersion3 7
#define kAEGPUtilitySuiteVersion5 11
#define kAEGPUtilitySuiteVersion6 13
typedef struct AEGP_UtilitySuite3 {
    /* The importer's Register passes a null refcon and stores the returned id with SetPluginId;
       its memory handles are then made under that id. */
    A_Err (*AEGP_RegisterWithAEGP)(AEGP_GlobalRefcon global_refcon, const A_char* plugin_name,
                                   AEGP_PluginID* plugin_id);
} AEGP_UtilitySuite3;

typedef struct AEGP_UtilitySuite5 {
    /* The script's result as bytes in a new memory handle (or none), which the caller frees. */
    A_Err (*AEGP_ExecuteScript)(AEGP_PluginID plugin_id, const A_char* scriptZ, const A_Boolean platform_encodingB,
                                AEGP_MemHandle* outResultPH0, AEGP_MemHandle* outErrorStringPH0);
} AEGP_UtilitySuite5;

typedef struct AEGP_UtilitySuite6 {
    /* Changes made up to AEGP_EndUndoGroup become one undo step. The end call is needed on error
       paths too, or the group stays open. */
    A_Err (*AEGP_StartUndoGroup)(const A_char* undo_nameZ);
    A_Err (*AEGP_EndUndoGroup)(void);
    /* Worth asking before AEGP_ExecuteScript, which sits in AEGP_UtilitySuite5. */
    A_Err (*AEGP_IsScriptingAvailable)(A_Boolean* outAvailablePB);
} AEGP_UtilitySuite6;

#define kAEGPMemorySuite "AEGP Memory Suite"
#define kAEGPMemorySuiteVersion1 1
typedef struct AEGP_MemorySuite1 {
    /* The size is in bytes and the new handle is unlocked, so writing to it takes a lock first, as
       in NewDefaultOptionsHandle. */
    A_Err (*AEGP_NewMemHandle)(AEGP_PluginID plugin_id, const A_char* whatZ, AEGP_MemSize size, AEGP_MemFlag flags,
                               AEGP_MemHandle* memPH);
    /* Also the way to free the handles that other suites return for names, paths, expressions and
       script results. */
    A_Err (*AEGP_FreeMemHandle)(AEGP_MemHandle memH);
    A_Err (*AEGP_LockMemHandle)(AEGP_MemHandle memH, void** ptr_to_ptr);
    A_Err (*AEGP_UnlockMemHandle)(AEGP_MemHandle memH);
    /* Counts bytes, not characters: a UTF-16 text of 5 units plus its NUL needs 12. */
    A_Err (*AEGP_GetMemHandleSize)(AEGP_MemHandle memH, AEGP_MemSize* sizeP);
} AEGP_MemorySuite1;

/* Compute cache: values computed once per key and shared between threads. */
typedef struct AEGP_GUID {
    /* Four 32-bit words, 128 bits in all. */
    A_u_long bytes[4];
} AEGP_GUID;

typedef const A_char* AEGP_CCComputeClassIdP;
typedef AEGP_GUID* AEGP_CCComputeKeyP;
typedef void* AEGP_CCComputeOptionsRefconP;
typedef void* AEGP_CCComputeValueRefconP;
typedef struct AEGP_OpaqueCCCheckoutReceipt* AEGP_CCCheckoutReceiptP;

/* The host calls generate_key to look up a value and compute when the key has none. These calls
   may come from several threads, so the callbacks must not change shared state without protection. */
typedef struct AEGP_ComputeCacheCallbacks {
    /* The key must cover everything in the options that compute reads. If a size were left out, a
       value computed for 128 would also be returned for 256. */
    A_Err (*generate_key)(AEGP_CCComputeOptionsRefconP options, AEGP_CCComputeKeyP out_key);
    A_Err (*compute)(AEGP_CCComputeOptionsRefconP options, AEGP_CCComputeValueRefconP* out_value);
    /* An estimate in bytes, memory behind pointers included, by which the host judges how much the
       cache holds. */
    size_t (*approx_size_value)(AEGP_CCComputeValueRefconP value);
    /* Frees what compute allocated; the host decides when, so a plug-in must not free a cached
       value itself. */
    void (*delete_compute_value)(AEGP_CCComputeValueRefconP value);
} AEGP_ComputeCacheCallbacks;

#define kAEGPComputeCacheSuite "AEGP Compute Cache"
#define kAEGPComputeCacheSuiteVersion1 1
typedef struct AEGP_ComputeCacheSuite1 {
    /* Has to precede any checkout of the class; the later calls find the callbacks by the same
       class id. */
    A_Err (*AEGP_ClassRegister)(AEGP_CCComputeClassIdP compute_classP, const AEGP_ComputeCacheCallbacks* callbacksP);
    A_Err (*AEGP_ClassUnregister)(AEGP_CCComputeClassIdP compute_classP);
    /* When another thread is already computing the same key, true waits for its result and false
       returns without a value. */
    A_Err (*AEGP_ComputeIfNeededAndCheckout)(AEGP_CCComputeClassIdP compute_classP,
                                             AEGP_CCComputeOptionsRefconP opaque_optionsP,
                                             bool wait_for_other_threadB, AEGP_CCCheckoutReceiptP* compute_receiptPP);
    /* A_Err_NOT_IN_CACHE_OR_COMPUTE_PENDING when no value is cached for the options. */
    A_Err (*AEGP_CheckoutCached)(AEGP_CCComputeClassIdP compute_classP, AEGP_CCComputeOptionsRefconP opaque_optionsP,
                                 AEGP_CCCheckoutReceiptP* compute_receiptPP);
    /* The value stays the cache's property: treat it as read-only, since other threads may share
       it, and drop the pointer before the receipt is checked in. */
    A_Err (*AEGP_GetReceiptComputeValue)(const AEGP_CCCheckoutReceiptP compute_receiptP,
                                         AEGP_CCComputeValueRefconP* compute_valuePP);
    /* Owed once for every successful checkout; a receipt that is not returned keeps its value from
       being discarded. */
    A_Err (*AEGP_CheckinComputeReceipt)(AEGP_CCCheckoutReceiptP compute_receiptP);
} AEGP_ComputeCacheSuite1;

#define kAEGPHashSuite "AEGP Hash Suite"
#define kAEGPHashSuiteVersion1 1
typedef struct AEGP_HashSuite1 {
    /* Starts a hash from the first buffer, while AEGP_HashMixInPtr folds more data into an
       existing one, so this call comes first. Hash fields rather than whole structs: padding bytes
       may differ between equal values. */
    A_Err (*AEGP_CreateHashFromPtr)(const A_u_longlong buf_sizeLu, const void* bufPV, AEGP_GUID* hashP);
    A_Err (*AEGP_HashMixInPtr)(const A_u_longlong buf_sizeLu, const void* bufPV, AEGP_GUID* hashP);
} AEGP_HashSuite1;

/* Iterate: the host spreads a plug-in's work over threads it owns. AEGP_IterateGeneric calls
   fn_func once for each i in [0, iterationsL) on up to AEGP_GetNumThreads threads at once (the
   calling thread may be one of them, thread_indexL tells them apart) and returns when every call
   has returned: the first error a call returned, else A_Err_NONE. */
#define kAEGPIterateSuite "AEGP Iterate Suite"
#define kAEGPIterateSuiteVersion1 1
typedef struct AEGP_IterateSuite1 {
    /* Gives the length for an array of working data with one element per thread, indexed by
       thread_indexL. */
    A_Err (*AEGP_GetNumThreads)(A_long* num_threadsPL);
    /* All calls share refconPV. Results stored in separate elements by i need no lock, but a
       common sum does. As with other callbacks, no exception may leave fn_func. */
    A_Err (*AEGP_IterateGeneric)(A_long iterationsL, void* refconPV,
                                 A_Err (*fn_func)(void* refconPV, A_long thread_indexL, A_long i, A_long iterationsL));
} AEGP_IterateSuite1;

#ifdef __cplusplus
}
#endif
