/*
 * Returns the linked-in description array itself as text, without a copy.
 */
#include "ParametersDescription.h"

extern "C" const unsigned char BrimlowParameterDescription[];

const char* GetParametersJsonDescription()
{
    return reinterpret_cast<const char*>(BrimlowParameterDescription);
}
