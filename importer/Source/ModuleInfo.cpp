/*
 * Builds the record that tells the host what the module is and which files it reads; the entry
 * point passes it to AEGP_RegisterIO.
 */
#include "ModuleInfo.h"

#include "Identity.h"
#include "InputOptions.h"

namespace quillary {

A_Err FillModuleInfo(const AEGP_SuiteHandler& suites, AEIO_ModuleInfo* info)
{
    if (info == nullptr)
        return A_Err_STRUCT;
    info->sig = kModuleSignature;
    suites.ANSICallbacksSuite1()->strcpy(info->name, kModuleName);
    info->flags = AEIO_MFlag_INPUT | AEIO_MFlag_FILE | AEIO_MFlag_STILL | AEIO_MFlag_NO_TIME |
                  AEIO_MFlag_RESERVED_BIT16 | AEIO_MFlag_RESERVED_BIT19;
    info->max_width = kFrameWidth;
    info->max_height = kFrameHeight;
    info->num_filetypes = 1;
    info->num_extensions = 1;
    info->num_clips = 0;
    info->create_kind = AEIO_FileType{kFileType, AEIO_ANY_CREATOR};
    info->create_ext = kExtension;
    // The readable kinds: the file types first, then the extensions.
    info->read_kinds[0].type = AEIO_FileType{kFileType, AEIO_ANY_CREATOR};
    // The index follows from num_filetypes: with one file type at 0, the extensions start at 1. A
    // second file type would move this entry to 2.
    info->read_kinds[1].ext = kExtension;
    info->num_aux_extensions = 0;
    return A_Err_NONE;
}

} // namespace quillary
