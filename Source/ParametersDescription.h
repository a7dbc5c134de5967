#pragma once

// The effect's embedded parameter description (a JSON document), as a NUL-terminated UTF-8
// text that lives as long as the plug-in. Never fails, allocates nothing.
const char* GetParametersJsonDescription();
