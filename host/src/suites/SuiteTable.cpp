/*
 * Fills a registry with the host's suites by calling one register function per family. The
 * registry stores the pointers it is given, so the function tables behind them must live as long
 * as it does.
 */
#include "SuiteTable.h"

#include "SuiteEntry.h"

namespace brimlow::host {

void RegisterAllSuites(SuiteRegistry& registry)
{
    RegisterHandleSuite(registry);
    RegisterWorldSuite(registry);
    RegisterUtilitySuites(registry);
    RegisterMemorySuite(registry);
    RegisterPFInterfaceSuites(registry);
    RegisterProjectSuites(registry);
    RegisterFootageSuite(registry);
    RegisterCompSuites(registry);
    RegisterLayerSuites(registry);
    RegisterStreamSuites(registry);
    RegisterAppSuite(registry);
    RegisterParamUtilsSuite(registry);
    RegisterDrawbotSuites(registry);
    RegisterComputeCacheSuites(registry);
    RegisterImportSuites(registry);
    RegisterPFUtilSuites(registry);
    RegisterIterateSuite(registry);
}

} // namespace brimlow::host
