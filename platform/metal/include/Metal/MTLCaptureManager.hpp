#pragma once

#include "Foundation/Foundation.hpp"

#include <atomic>

namespace MTL {

enum CaptureDestination : NS::Integer {
    CaptureDestinationDeveloperTools = 1,
    CaptureDestinationGPUTraceDocument = 2,
};

enum CaptureError : NS::Integer {
    CaptureErrorNotSupported = 1,
    CaptureErrorAlreadyCapturing = 2,
    CaptureErrorInvalidDescriptor = 3,
};

class CaptureDescriptor : public NS::Referencing<CaptureDescriptor> {
public:
    static CaptureDescriptor* alloc();
    CaptureDescriptor* init();
    NS::Object* captureObject() const { return mCaptureObject; }
    void setCaptureObject(NS::Object* object);
    CaptureDestination destination() const { return mDestination; }
    void setDestination(CaptureDestination value) { mDestination = value; }

protected:
    CaptureDescriptor() = default;
    ~CaptureDescriptor() override;

private:
    NS::Object* mCaptureObject = nullptr;
    CaptureDestination mDestination = CaptureDestinationDeveloperTools;
};

// The process's capture manager. Capturing to the developer tools is reported as supported
// only under the stand-in setting BRIMLOW_GPU_CAPTURE=1, and records nothing.
class CaptureManager : public NS::Referencing<CaptureManager> {
public:
    static CaptureManager* sharedCaptureManager();
    bool supportsDestination(CaptureDestination destination);
    bool startCapture(const CaptureDescriptor* descriptor, NS::Error** error);
    void stopCapture();
    bool isCapturing() const;

private:
    CaptureManager() = default;
    std::atomic<bool> mCapturing = false; // read and written from any render thread
};

} // namespace MTL
