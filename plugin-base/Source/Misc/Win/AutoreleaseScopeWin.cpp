/*
 * On Windows the scope's constructor and destructor are simply defaulted.
 */
#include "PluginBase/Misc/AutoreleaseScope.h"

namespace qe {

AutoreleaseScope::AutoreleaseScope() = default;

AutoreleaseScope::~AutoreleaseScope() = default;

} // namespace qe
