/*
 * Defines Project's defaulted constructor and destructor once, outside the header.
 */
#include "BrimlowHost/Project.h"

namespace brimlow::host {

Project::Project() = default;

Project::~Project() = default;

} // namespace brimlow::host
