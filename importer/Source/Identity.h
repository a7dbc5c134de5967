#pragma once

#include "ae/AEIO.h"

namespace quillary {

// How the module names itself to the host and to the user.
inline constexpr AEIO_ModuleSignature kModuleSignature = AE_FOUR_CHAR('i', 'P', 'L', 'Y');
inline constexpr A_long kFileType = AE_FOUR_CHAR('i', 'P', 'L', 'Y');
inline constexpr AEIO_FileExtension kExtension{{'.', 'p', 'l', 'y'}};
inline constexpr char kModuleName[] = "vantorel Brimlow";
// The name under which the plug-in joins the host's plug-in registry.
inline constexpr char kRegistryName[] = "vantorelBrimlow";

// The Project panel's texts for footage of the module.
inline constexpr char kPanelName[] = "vantorel";
inline constexpr char kPanelType[] = "PLY (Brimlow)";
inline constexpr char kPanelSubType[] = "Model for use with vantorel Brimlow effect";

// The host's string copy is unbounded: every text must fit its field, NUL included.
static_assert(sizeof(kModuleName) <= sizeof(AEIO_ModuleInfo::name));
static_assert(sizeof(kPanelName) <= sizeof(AEIO_Verbiage::name));
static_assert(sizeof(kPanelType) <= sizeof(AEIO_Verbiage::type));
static_assert(sizeof(kPanelSubType) <= sizeof(AEIO_Verbiage::sub_type));

} // namespace quillary
