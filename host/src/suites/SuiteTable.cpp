#include "SuiteTable.h"

#include "SuiteEntry.h"

namespace brimlow::host {

void RegisterAllSuites(SuiteRegistry& registry)
{
    RegisterHandleSuite(registry);
    RegisterWorldSuite(registry);
    RegisterUtilitySuites(registry);
    RegisterMemorySuite(registry);
    RegisterImportSuites(registry);
    RegisterPFUtilSuites(registry);
}

} // namespace brimlow::host
