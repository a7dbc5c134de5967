#pragma once

namespace brimlow::host {

class SuiteRegistry;

// Every suite the host offers is entered here (SuiteTable.cpp), one family per file.
void RegisterAllSuites(SuiteRegistry& registry);

} // namespace brimlow::host
