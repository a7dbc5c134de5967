// The importer's entry point: the host calls it once when it loads the plug-in.

#include "CallbackGuard.h"
#include "FunctionBlock.h"
#include "Identity.h"
#include "ModuleInfo.h"
#include "PluginId.h"

#include "ae/AEGPSuiteHandler.h"

#include <type_traits>

namespace quillary {

namespace {

// Registers the input module, then joins the host's plug-in registry, whose id owns the module's
// memory handles. Each step runs only while the ones before succeeded.
A_Err Register(const SPBasicSuite* basic, AEGP_PluginID pluginId)
{
    const AEGP_SuiteHandler suites(basic);
    AEIO_ModuleInfo info{};
    AEIO_FunctionBlock4 block{};
    A_Err err = FillModuleInfo(suites, &info);
    if (!err)
        err = FillFunctionBlock(&block);
    if (!err)
        err = suites.RegisterSuite5()->AEGP_RegisterIO(pluginId, nullptr, &info, &block);
    if (!err) {
        AEGP_PluginID registryId = 0;
        err = suites.UtilitySuite3()->AEGP_RegisterWithAEGP(nullptr, kRegistryName, &registryId);
        if (!err)
            SetPluginId(registryId);
    }
    return err;
}

} // namespace

} // namespace quillary

extern "C" __attribute__((visibility("default"))) A_Err EntryPoint(const SPBasicSuite* pica_basicP, A_long,
                                                                   A_long, AEGP_PluginID aegp_plugin_id,
                                                                   AEGP_GlobalRefcon*)
{
    if (pica_basicP == nullptr)
        return PF_Err_BAD_CALLBACK_PARAM;
    return quillary::RunCallback([&] { return quillary::Register(pica_basicP, aegp_plugin_id); });
}

static_assert(std::is_same_v<decltype(&EntryPoint), AEGP_PluginInitFuncPrototype>,
              "the host calls the entry point through this type");
