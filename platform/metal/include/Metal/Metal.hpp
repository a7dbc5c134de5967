#pragma once

// The Metal classes of Apple's C++ interface that the Metal back end uses, implemented on
// the Vulkan core (platform/vulkan). The limits of the stand-in are listed in the README.
#include "Foundation/Foundation.hpp"
#include "Metal/MTLBlitCommandEncoder.hpp"
#include "Metal/MTLBuffer.hpp"
#include "Metal/MTLCaptureManager.hpp"
#include "Metal/MTLCommandBuffer.hpp"
#include "Metal/MTLCommandQueue.hpp"
#include "Metal/MTLComputeCommandEncoder.hpp"
#include "Metal/MTLComputePipeline.hpp"
#include "Metal/MTLDevice.hpp"
#include "Metal/MTLLibrary.hpp"
#include "Metal/MTLPixelFormat.hpp"
#include "Metal/MTLRenderCommandEncoder.hpp"
#include "Metal/MTLRenderPass.hpp"
#include "Metal/MTLRenderPipeline.hpp"
#include "Metal/MTLResource.hpp"
#include "Metal/MTLSampler.hpp"
#include "Metal/MTLTexture.hpp"
#include "Metal/MTLTypes.hpp"
#include "Metal/MTLVertexDescriptor.hpp"
