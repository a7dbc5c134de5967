/* The input-module interface: a general plug-in registers an input module with the host, which
 * then imports files of the module's kinds as footage through the module's callbacks. The
 * records have fixed byte layouts that host and module share; the offsets are checked below. */
#pragma once

#include "ae/AEGPSuites.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The host's handle of one description of footage being imported (opaque). */
typedef struct AEIO_OpaqueInSpec* AEIO_InSpecH;
/* Options and flattened options are AEGP memory handles. */
typedef AEGP_MemHandle AEIO_Handle;
typedef void* AEGP_IORefcon;

typedef A_long AEIO_ModuleSignature;

/* The answer by which a module asks the host to use its own default behaviour. */
enum { AEIO_Err_USE_DEFAULT = 9992 };

/* Module flags (AEIO_ModuleInfo.flags). The module sets bits 16 and 19 too; the headless host
 * gives them no meaning. */
typedef A_long AEIO_ModuleFlags;
enum {
    AEIO_MFlag_INPUT = 1 << 0,
    AEIO_MFlag_OUTPUT = 1 << 1,
    AEIO_MFlag_FILE = 1 << 2,
    AEIO_MFlag_STILL = 1 << 3,
    AEIO_MFlag_NO_TIME = 1 << 6,
    AEIO_MFlag_RESERVED_BIT16 = 1 << 16,
    AEIO_MFlag_RESERVED_BIT19 = 1 << 19
};

/* Any creator: a file kind that matches whatever application made the file. */
#define AEIO_ANY_CREATOR ((A_long)0xFFFFFFFF)

/* A file kind by type and creator codes. */
typedef struct AEIO_FileType {
    A_long type;
    A_long creator;
} AEIO_FileType;

/* A file name extension as four bytes: the dot and up to three characters, NUL-padded. */
typedef struct AEIO_FileExtension {
    A_char chars[4];
} AEIO_FileExtension;

/* One readable kind: a type (the first num_filetypes entries) or an extension (the next
 * num_extensions entries). */
typedef union AEIO_FileKind {
    AEIO_FileType type;
    AEIO_FileExtension ext;
} AEIO_FileKind;

#define AEIO_MAX_MODULE_NAME_LEN 31
#define AEIO_MAX_READ_KINDS 16
#define AEIO_MAX_AUX_EXTENSIONS 48

/* The module's description, 396 bytes, copied by the host when the module registers. */
typedef struct AEIO_ModuleInfo {
    AEIO_ModuleSignature sig;                         /* 0 */
    A_char name[AEIO_MAX_MODULE_NAME_LEN + 1];        /* 4 */
    AEIO_ModuleFlags flags;                           /* 36 */
    AEIO_ModuleFlags flags2;                          /* 40: none used */
    A_long max_width;                                 /* 44 */
    A_long max_height;                                /* 48 */
    A_short num_filetypes;                            /* 52 */
    A_short num_extensions;                           /* 54 */
    A_short num_clips;                                /* 56 */
    A_short pad0;                                     /* 58 */
    AEIO_FileType create_kind;                        /* 60 */
    AEIO_FileExtension create_ext;                    /* 68 */
    AEIO_FileKind read_kinds[AEIO_MAX_READ_KINDS];    /* 72 */
    A_short num_aux_extensions;                       /* 200 */
    A_short pad1;                                     /* 202 */
    AEIO_FileExtension aux_ext[AEIO_MAX_AUX_EXTENSIONS]; /* 204 */
} AEIO_ModuleInfo;

/* What the host gives every callback: the module's plug-in id and refcon, suite access, and a
 * function that shows a message to the user. */
typedef struct AEIO_BasicData {
    AEGP_PluginID aegp_plug_id;
    AEGP_IORefcon aegp_refconPV;
    const SPBasicSuite* pica_basicP;
    A_Err (*msg_func)(A_Err err, const A_char* messageZ);
} AEIO_BasicData;

/* The texts the Project panel shows for footage of the module. */
#define AEIO_MAX_VERBIAGE_NAME_LEN 31
#define AEIO_MAX_VERBIAGE_SUB_TYPE_LEN 255
typedef struct AEIO_Verbiage {
    A_char name[AEIO_MAX_VERBIAGE_NAME_LEN + 1];
    A_char type[AEIO_MAX_VERBIAGE_NAME_LEN + 1];
    A_char sub_type[AEIO_MAX_VERBIAGE_SUB_TYPE_LEN + 1];
} AEIO_Verbiage;

/* One frame request: the time, the scale and the region the host needs (all zero: the whole frame). */
typedef struct AEIO_DrawSparseFramePB {
    A_Time tr;
    PF_RationalScale rs;
    A_LRect required_region0;
} AEIO_DrawSparseFramePB;

typedef A_long AEIO_DrawingFlags;
enum { AEIO_DFlags_NONE = 0 };

typedef A_long AEIO_TimeDir;

/* The interlace description of footage. */
typedef struct FIEL_Label {
    A_u_long signature; /* 'FIEL' */
    A_short version;    /* 1 */
    A_short pad;
    A_u_long type;  /* FIEL_Type_* */
    A_u_long order; /* FIEL_Order_* */
    A_u_long reserved[4];
} FIEL_Label;

#define FIEL_Label_SIGNATURE AE_FOUR_CHAR('F', 'I', 'E', 'L')
#define FIEL_Label_VERSION 1
enum { FIEL_Type_FRAME_RENDERED = 0, FIEL_Type_INTERLACED = 1 };
enum { FIEL_Order_UPPER_FIRST = 0, FIEL_Order_LOWER_FIRST = 1 };

/* A slot the host never calls on an input module without sound or output; must be null. */
typedef void (*AEIO_UnusedSlot)(void);

/* The module's callbacks, 49 slots in a fixed order (392 bytes). Each returns a host error code,
 * or AEIO_Err_USE_DEFAULT for the host's default behaviour. Paths are NUL-terminated UTF-16. */
typedef struct AEIO_FunctionBlock4 {
    A_Err (*AEIO_InitInSpecFromFile)(AEIO_BasicData* basic_dataP, const A_UTF16Char* file_pathZ,
                                     AEIO_InSpecH specH);                                          /* 0 */
    A_Err (*AEIO_InitInSpecInteractive)(AEIO_BasicData* basic_dataP, AEIO_InSpecH specH);          /* 1 */
    A_Err (*AEIO_DisposeInSpec)(AEIO_BasicData* basic_dataP, AEIO_InSpecH specH);                  /* 2 */
    /* The flat handle, if any, belongs to the host. */
    A_Err (*AEIO_FlattenOptions)(AEIO_BasicData* basic_dataP, AEIO_InSpecH specH, AEIO_Handle* flat_optionsPH); /* 3 */
    A_Err (*AEIO_InflateOptions)(AEIO_BasicData* basic_dataP, AEIO_InSpecH specH, AEIO_Handle flat_optionsH); /* 4 */
    A_Err (*AEIO_SynchInSpec)(AEIO_BasicData* basic_dataP, AEIO_InSpecH specH, A_Boolean* changedPB); /* 5 */
    A_Err (*AEIO_GetActiveExtent)(AEIO_BasicData* basic_dataP, AEIO_InSpecH specH, const A_Time* tr,
                                  A_LRect* extent);                                                 /* 6 */
    A_Err (*AEIO_GetInSpecInfo)(AEIO_BasicData* basic_dataP, AEIO_InSpecH specH, AEIO_Verbiage* verbiageP); /* 7 */
    A_Err (*AEIO_DrawSparseFrame)(AEIO_BasicData* basic_dataP, AEIO_InSpecH specH,
                                  const AEIO_DrawSparseFramePB* sparse_framePPB, PF_EffectWorld* worldP,
                                  AEIO_DrawingFlags* draw_flagsP);                                  /* 8 */
    A_Err (*AEIO_GetDimensions)(AEIO_BasicData* basic_dataP, AEIO_InSpecH specH, const PF_RationalScale* rs0,
                                A_long* widthPL, A_long* heightPL);                                 /* 9 */
    A_Err (*AEIO_GetDuration)(AEIO_BasicData* basic_dataP, AEIO_InSpecH specH, A_Time* trP);       /* 10 */
    A_Err (*AEIO_GetTime)(AEIO_BasicData* basic_dataP, AEIO_InSpecH specH, A_Time* trP);           /* 11 */
    AEIO_UnusedSlot AEIO_GetSound;                                                                  /* 12 */
    A_Err (*AEIO_InqNextFrameTime)(AEIO_BasicData* basic_dataP, AEIO_InSpecH specH, const A_Time* base_time_tr,
                                   AEIO_TimeDir time_dir, A_Boolean* found_framePB, A_Time* key_time_trP); /* 13 */
    AEIO_UnusedSlot output_slots[15];                                                               /* 14-28 */
    AEIO_UnusedSlot AEIO_Idle;                                                                      /* 29 */
    AEIO_UnusedSlot output_slots2[2];                                                               /* 30, 31 */
    A_Err (*AEIO_SeqOptionsDlg)(AEIO_BasicData* basic_dataP, AEIO_InSpecH specH, A_Boolean* user_interactedPB); /* 32 */
    AEIO_UnusedSlot aux_channel_slots[4];                                                           /* 33-36 */
    A_Err (*AEIO_GetNumAuxFiles)(AEIO_BasicData* basic_dataP, AEIO_InSpecH specH, A_long* files_to_storePL); /* 37 */
    AEIO_UnusedSlot AEIO_GetNthAuxFileSpec;                                                         /* 38 */
    A_Err (*AEIO_CloseSourceFiles)(AEIO_BasicData* basic_dataP, AEIO_InSpecH specH);               /* 39 */
    A_Err (*AEIO_CountUserData)(AEIO_BasicData* basic_dataP, AEIO_InSpecH specH, A_u_long typeLu,
                                A_u_long max_sizeLu, A_u_long* num_of_typePLu);                     /* 40 */
    A_Err (*AEIO_SetUserData)(AEIO_BasicData* basic_dataP, AEIO_InSpecH specH, A_u_long typeLu, A_u_long indexLu,
                              const AEIO_Handle dataH);                                             /* 41 */
    A_Err (*AEIO_GetUserData)(AEIO_BasicData* basic_dataP, AEIO_InSpecH specH, A_u_long typeLu, A_u_long indexLu,
                              A_u_long max_sizeLu, AEIO_Handle* dataPH);                            /* 42 */
    A_Err (*AEIO_AddMarker)(AEIO_BasicData* basic_dataP, AEIO_InSpecH specH, A_long marker_indexL,
                            const void* marker_dataP);                                              /* 43 */
    A_Err (*AEIO_VerifyFileImportable)(AEIO_BasicData* basic_dataP, AEIO_ModuleSignature sig,
                                       const A_UTF16Char* file_pathZ, A_Boolean* importablePB);     /* 44 */
    AEIO_UnusedSlot later_slots[4];                                                                 /* 45-48 */
} AEIO_FunctionBlock4;

#define kAEGPRegisterSuite "AEGP Register Suite"
#define kAEGPRegisterSuiteVersion5 6
typedef struct AEGP_RegisterSuite5 {
    /* The host copies both records. */
    A_Err (*AEGP_RegisterIO)(AEGP_PluginID aegp_plugin_id, AEGP_IORefcon aegp_refconP,
                             const AEIO_ModuleInfo* io_infoP, const AEIO_FunctionBlock4* aeio_fcn_blockP);
} AEGP_RegisterSuite5;

#define kAEGPIOInSuite "AEGP IO In Suite"
#define kAEGPIOInSuiteVersion4 5
typedef struct AEGP_IOInSuite4 {
    /* A null handle when the InSpec has no options. */
    A_Err (*AEGP_GetInSpecOptionsHandle)(AEIO_InSpecH inH, AEIO_Handle* optionsPH);
    /* The InSpec takes the new handle; the previous one goes back to the caller. */
    A_Err (*AEGP_SetInSpecOptionsHandle)(AEIO_InSpecH inH, AEIO_Handle optionsH, AEIO_Handle* old_optionsPH);
    A_Err (*AEGP_SetInSpecDepth)(AEIO_InSpecH inH, A_short depthS);
    A_Err (*AEGP_SetInSpecDuration)(AEIO_InSpecH inH, const A_Time* durationP);
    A_Err (*AEGP_SetInSpecDimensions)(AEIO_InSpecH inH, A_long widthL, A_long heightL);
    A_Err (*AEGP_SetInSpecInterlaceLabel)(AEIO_InSpecH inH, const FIEL_Label* interlaceP);
} AEGP_IOInSuite4;

/* The entry point of a general plug-in, called once when the host loads it. */
typedef A_Err (*AEGP_PluginInitFuncPrototype)(const SPBasicSuite* pica_basicP, A_long major_versionL,
                                               A_long minor_versionL, AEGP_PluginID aegp_plugin_id,
                                               AEGP_GlobalRefcon* global_refconP);

#ifdef __cplusplus
}

static_assert(sizeof(AEIO_ModuleInfo) == 396 && offsetof(AEIO_ModuleInfo, flags) == 36 &&
                  offsetof(AEIO_ModuleInfo, max_width) == 44 && offsetof(AEIO_ModuleInfo, num_filetypes) == 52 &&
                  offsetof(AEIO_ModuleInfo, create_kind) == 60 && offsetof(AEIO_ModuleInfo, create_ext) == 68 &&
                  offsetof(AEIO_ModuleInfo, read_kinds) == 72 && offsetof(AEIO_ModuleInfo, num_aux_extensions) == 200,
              "host and module share this record byte for byte");
static_assert(sizeof(AEIO_FunctionBlock4) == 49 * sizeof(void*) &&
                  offsetof(AEIO_FunctionBlock4, AEIO_SeqOptionsDlg) == 32 * sizeof(void*) &&
                  offsetof(AEIO_FunctionBlock4, AEIO_VerifyFileImportable) == 44 * sizeof(void*),
              "the host calls each callback by its slot");
#endif
