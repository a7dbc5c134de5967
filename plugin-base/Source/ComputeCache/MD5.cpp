/*
 * Wraps the MD5 C functions in an object that is fed with Update and closed by Finish; after that
 * Update throws.
 */
#include "PluginBase/ComputeCache/MD5.h"

#include "PluginBase/AE/Exception.h"

#include <md5.h>

namespace qe {

MD5::MD5()
    : mContext(std::make_unique<MD5Context>())
{
    MD5Init(mContext.get());
}

MD5::~MD5() = default;

void MD5::Update(const void* data, uint32_t size)
{
    if (mFinished)
        QE_THROW(kErrInternalStructDamaged, "Failed to add bytes to a finished MD5 digest");
    MD5Update(mContext.get(), static_cast<const uint8_t*>(data), size);
}

const MD5::Digest& MD5::Finish()
{
    // MD5Final may run only once per context, so repeated calls return the stored digest.
    if (!mFinished) {
        MD5Final(mDigest.data(), mContext.get());
        mFinished = true;
    }
    return mDigest;
}

} // namespace qe
