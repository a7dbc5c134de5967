#pragma once

// The Foundation classes of Apple's C++ interface that the Metal back end uses.
#include "Foundation/NSArray.hpp"
#include "Foundation/NSError.hpp"
#include "Foundation/NSObject.hpp"
#include "Foundation/NSString.hpp"
#include "Foundation/NSTypes.hpp"
