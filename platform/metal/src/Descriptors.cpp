// The descriptor classes: plain values, retained sub-objects, arrays that make their entries
// on first use.
#include "Metal/Metal.hpp"

namespace {

// Puts a new object into an owning slot, where each slot holds one reference of its own. A null
// value empties the slot, which is how the destructors below use it. The const_cast is needed
// because retaining changes the reference count of an object the setters receive as const.
template <class T>
void Replace(T*& slot, const T* value)
{
    // Retain comes before release so that storing the object a slot already holds works. With a
    // single reference the count goes 1, 2, 1; in the reverse order it would reach 0 and the
    // object would be destroyed before being stored again.
    T* retained = value ? const_cast<T*>(value)->retain() : nullptr;
    if (slot)
        slot->release();
    slot = retained;
}

// Gives up the reference of every filled entry and leaves the array empty. N is deduced from the
// array itself, so the loop follows the declared size.
template <class T, size_t N>
void ReleaseAll(T* (&entries)[N])
{
    for (T*& entry : entries) {
        if (entry)
            entry->release();
        // Clearing the entry matters for VertexDescriptor::reset(), where the array lives on: a
        // stale pointer here would be handed out by the next object() call or released a second
        // time.
        entry = nullptr;
    }
}

// Backs the object() methods of the descriptor arrays. The array keeps the reference from alloc,
// so callers get a borrowed pointer and must retain it to keep it past the array's life or a
// replacement of the entry.
template <class T, size_t N>
T* ObjectAt(T* (&entries)[N], NS::UInteger index)
{
    // An index past the end gives null instead of an entry, so a caller that chains a setter onto
    // object() must stay in range.
    if (index >= N)
        return nullptr;
    // Only the first request makes an entry. Later requests return the same object, so settings
    // made through one pointer are seen through the next.
    if (!entries[index])
        entries[index] = T::alloc()->init();
    return entries[index];
}

} // namespace

namespace MTL {

TextureDescriptor* TextureDescriptor::alloc() { return new TextureDescriptor(); }
TextureDescriptor* TextureDescriptor::init() { return this; }

// Returns an autoreleased descriptor: the caller must retain it to keep it beyond the current
// pool. Without mipmapping the level count stays at the descriptor's own default.
TextureDescriptor* TextureDescriptor::texture2DDescriptor(PixelFormat pixelFormat, NS::UInteger width,
                                                          NS::UInteger height, bool mipmapped)
{
    TextureDescriptor* descriptor = alloc()->init();
    descriptor->setPixelFormat(pixelFormat);
    descriptor->setWidth(width);
    descriptor->setHeight(height);
    if (mipmapped) {
        NS::UInteger levels = 1;
        // The larger edge sets the count, one level per halving down to 1. For 256 x 64, size
        // takes eight halvings from 256 to 1, giving 9 levels; for 5 x 3 it goes 5, 2, 1, giving
        // 3. Edges of 0 or 1 skip the loop and give 1.
        for (NS::UInteger size = width > height ? width : height; size > 1; size >>= 1)
            ++levels;
        descriptor->setMipmapLevelCount(levels);
    }
    return descriptor->autorelease();
}

SamplerDescriptor* SamplerDescriptor::alloc() { return new SamplerDescriptor(); }
SamplerDescriptor* SamplerDescriptor::init() { return this; }

CompileOptions* CompileOptions::alloc() { return new CompileOptions(); }
CompileOptions* CompileOptions::init() { return this; }

VertexAttributeDescriptor* VertexAttributeDescriptor::alloc() { return new VertexAttributeDescriptor(); }
VertexAttributeDescriptor* VertexAttributeDescriptor::init() { return this; }
VertexBufferLayoutDescriptor* VertexBufferLayoutDescriptor::alloc() { return new VertexBufferLayoutDescriptor(); }
VertexBufferLayoutDescriptor* VertexBufferLayoutDescriptor::init() { return this; }

VertexAttributeDescriptor* VertexAttributeDescriptorArray::object(NS::UInteger index) { return ObjectAt(mEntries, index); }
// Shares the caller's object instead of copying it, so later changes to it show here. Null empties
// the entry, and the next object() call then makes one with default values. An index out of range
// is ignored.
void VertexAttributeDescriptorArray::setObject(const VertexAttributeDescriptor* attribute, NS::UInteger index)
{
    if (index < std::size(mEntries))
        Replace(mEntries[index], attribute);
}
VertexAttributeDescriptorArray::~VertexAttributeDescriptorArray() { ReleaseAll(mEntries); }

VertexBufferLayoutDescriptor* VertexBufferLayoutDescriptorArray::object(NS::UInteger index) { return ObjectAt(mEntries, index); }
void VertexBufferLayoutDescriptorArray::setObject(const VertexBufferLayoutDescriptor* layout, NS::UInteger index)
{
    if (index < std::size(mEntries))
        Replace(mEntries[index], layout);
}
VertexBufferLayoutDescriptorArray::~VertexBufferLayoutDescriptorArray() { ReleaseAll(mEntries); }

// Both arrays exist for the whole life of the descriptor, while their entries start empty and
// appear as object() asks for them.
VertexDescriptor::VertexDescriptor()
    : mAttributes(new VertexAttributeDescriptorArray())
    , mLayouts(new VertexBufferLayoutDescriptorArray())
{
}

VertexDescriptor::~VertexDescriptor()
{
    // The arrays are reference counted, so the descriptor drops its own reference instead of
    // deleting them; a caller that retained an array keeps it.
    mAttributes->release();
    mLayouts->release();
}

VertexDescriptor* VertexDescriptor::alloc() { return new VertexDescriptor(); }
VertexDescriptor* VertexDescriptor::init() { return this; }
VertexDescriptor* VertexDescriptor::vertexDescriptor() { return alloc()->init()->autorelease(); }

// Empties the entries but keeps the two array objects, so array pointers obtained earlier stay
// valid. Borrowed pointers to single entries do not, unless they were retained.
void VertexDescriptor::reset()
{
    ReleaseAll(mAttributes->mEntries);
    ReleaseAll(mLayouts->mEntries);
}

RenderPipelineColorAttachmentDescriptor* RenderPipelineColorAttachmentDescriptor::alloc()
{
    return new RenderPipelineColorAttachmentDescriptor();
}
RenderPipelineColorAttachmentDescriptor* RenderPipelineColorAttachmentDescriptor::init() { return this; }

RenderPipelineColorAttachmentDescriptor* RenderPipelineColorAttachmentDescriptorArray::object(NS::UInteger index)
{
    return ObjectAt(mEntries, index);
}
void RenderPipelineColorAttachmentDescriptorArray::setObject(const RenderPipelineColorAttachmentDescriptor* attachment,
                                                             NS::UInteger index)
{
    if (index < kCount)
        Replace(mEntries[index], attachment);
}
// Looks up an entry without making one, unlike object(). Null means that the slot was never used,
// was cleared or is out of range, which lets a reader tell unused slots from ones with default
// values.
RenderPipelineColorAttachmentDescriptor* RenderPipelineColorAttachmentDescriptorArray::existing(NS::UInteger index) const
{
    return index < kCount ? mEntries[index] : nullptr;
}
RenderPipelineColorAttachmentDescriptorArray::~RenderPipelineColorAttachmentDescriptorArray() { ReleaseAll(mEntries); }

RenderPipelineDescriptor::RenderPipelineDescriptor()
    : mColorAttachments(new RenderPipelineColorAttachmentDescriptorArray())
{
}

RenderPipelineDescriptor::~RenderPipelineDescriptor()
{
    // The template argument is spelled out here because T cannot be deduced from a bare nullptr.
    Replace<NS::String>(mLabel, nullptr);
    Replace<Function>(mVertexFunction, nullptr);
    Replace<Function>(mFragmentFunction, nullptr);
    Replace<VertexDescriptor>(mVertexDescriptor, nullptr);
    mColorAttachments->release();
}

RenderPipelineDescriptor* RenderPipelineDescriptor::alloc() { return new RenderPipelineDescriptor(); }
RenderPipelineDescriptor* RenderPipelineDescriptor::init() { return this; }
void RenderPipelineDescriptor::setLabel(const NS::String* label) { Replace(mLabel, label); }
// The function is retained and shared, in contrast to setVertexDescriptor(), which stores a copy.
// Null clears it.
void RenderPipelineDescriptor::setVertexFunction(const Function* function) { Replace(mVertexFunction, function); }
void RenderPipelineDescriptor::setFragmentFunction(const Function* function) { Replace(mFragmentFunction, function); }

// Made on first use and kept, so the result is not null and edits through it change this pipeline
// descriptor directly.
VertexDescriptor* RenderPipelineDescriptor::vertexDescriptor()
{
    if (!mVertexDescriptor)
        mVertexDescriptor = VertexDescriptor::alloc()->init();
    return mVertexDescriptor;
}

// Builds a separate descriptor field by field, so later edits to the caller's object have no
// effect here. Passing null stores an empty descriptor, not a null pointer.
void RenderPipelineDescriptor::setVertexDescriptor(const VertexDescriptor* descriptor)
{
    // Metal copies the descriptor.
    VertexDescriptor* copy = VertexDescriptor::alloc()->init();
    if (descriptor) {
        for (NS::UInteger i = 0; i < 31; ++i) {
            // Reading through existing() leaves the source untouched and keeps unused slots unused
            // in the copy; object() on the source would fill all of them with defaults.
            if (const VertexAttributeDescriptor* from = descriptor->attributes()->existing(i)) {
                VertexAttributeDescriptor* to = copy->attributes()->object(i);
                // Fields are carried over one by one, so a field added to the attribute or layout
                // descriptor has to be added here too, or the copy keeps its default.
                to->setFormat(from->format());
                to->setOffset(from->offset());
                to->setBufferIndex(from->bufferIndex());
            }
            if (const VertexBufferLayoutDescriptor* from = descriptor->layouts()->existing(i)) {
                VertexBufferLayoutDescriptor* to = copy->layouts()->object(i);
                to->setStride(from->stride());
                to->setStepFunction(from->stepFunction());
                to->setStepRate(from->stepRate());
            }
        }
    }
    // The old descriptor goes only after copying is done, because the argument may be that very
    // object, as when a caller passes back the result of vertexDescriptor().
    Replace<VertexDescriptor>(mVertexDescriptor, nullptr);
    // The reference from alloc moves straight into the member, so no further retain is needed.
    mVertexDescriptor = copy;
}

ComputePipelineDescriptor* ComputePipelineDescriptor::alloc() { return new ComputePipelineDescriptor(); }
ComputePipelineDescriptor* ComputePipelineDescriptor::init() { return this; }
ComputePipelineDescriptor::~ComputePipelineDescriptor()
{
    Replace<NS::String>(mLabel, nullptr);
    Replace<Function>(mComputeFunction, nullptr);
}
void ComputePipelineDescriptor::setLabel(const NS::String* label) { Replace(mLabel, label); }
void ComputePipelineDescriptor::setComputeFunction(const Function* function) { Replace(mComputeFunction, function); }

RenderPassAttachmentDescriptor::~RenderPassAttachmentDescriptor() { Replace<Texture>(mTexture, nullptr); }
// The attachment holds its own reference, so the texture outlives the caller's release for as long
// as it is set here.
void RenderPassAttachmentDescriptor::setTexture(const Texture* texture) { Replace(mTexture, texture); }

RenderPassColorAttachmentDescriptor* RenderPassColorAttachmentDescriptor::alloc()
{
    return new RenderPassColorAttachmentDescriptor();
}
RenderPassColorAttachmentDescriptor* RenderPassColorAttachmentDescriptor::init() { return this; }
RenderPassDepthAttachmentDescriptor* RenderPassDepthAttachmentDescriptor::alloc()
{
    return new RenderPassDepthAttachmentDescriptor();
}
RenderPassDepthAttachmentDescriptor* RenderPassDepthAttachmentDescriptor::init() { return this; }
RenderPassStencilAttachmentDescriptor* RenderPassStencilAttachmentDescriptor::alloc()
{
    return new RenderPassStencilAttachmentDescriptor();
}
RenderPassStencilAttachmentDescriptor* RenderPassStencilAttachmentDescriptor::init() { return this; }

RenderPassColorAttachmentDescriptor* RenderPassColorAttachmentDescriptorArray::object(NS::UInteger index)
{
    return ObjectAt(mEntries, index);
}
void RenderPassColorAttachmentDescriptorArray::setObject(const RenderPassColorAttachmentDescriptor* attachment,
                                                         NS::UInteger index)
{
    if (index < kCount)
        Replace(mEntries[index], attachment);
}
RenderPassColorAttachmentDescriptor* RenderPassColorAttachmentDescriptorArray::existing(NS::UInteger index) const
{
    return index < kCount ? mEntries[index] : nullptr;
}
RenderPassColorAttachmentDescriptorArray::~RenderPassColorAttachmentDescriptorArray() { ReleaseAll(mEntries); }

// Depth and stencil attachments are made at once, while color attachments wait for object(). All
// three members are therefore non-null from construction on.
RenderPassDescriptor::RenderPassDescriptor()
    : mColorAttachments(new RenderPassColorAttachmentDescriptorArray())
    , mDepthAttachment(RenderPassDepthAttachmentDescriptor::alloc()->init())
    , mStencilAttachment(RenderPassStencilAttachmentDescriptor::alloc()->init())
{
}

RenderPassDescriptor::~RenderPassDescriptor()
{
    mColorAttachments->release();
    mDepthAttachment->release();
    mStencilAttachment->release();
}

RenderPassDescriptor* RenderPassDescriptor::alloc() { return new RenderPassDescriptor(); }
RenderPassDescriptor* RenderPassDescriptor::init() { return this; }
RenderPassDescriptor* RenderPassDescriptor::renderPassDescriptor() { return alloc()->init()->autorelease(); }

void RenderPassDescriptor::setDepthAttachment(const RenderPassDepthAttachmentDescriptor* attachment)
{
    // Null is ignored and the current attachment stays. This keeps the member non-null, which the
    // destructor relies on when it releases without a check.
    if (attachment)
        Replace(mDepthAttachment, attachment);
}

void RenderPassDescriptor::setStencilAttachment(const RenderPassStencilAttachmentDescriptor* attachment)
{
    if (attachment)
        Replace(mStencilAttachment, attachment);
}

CaptureDescriptor* CaptureDescriptor::alloc() { return new CaptureDescriptor(); }
CaptureDescriptor* CaptureDescriptor::init() { return this; }
CaptureDescriptor::~CaptureDescriptor() { Replace<NS::Object>(mCaptureObject, nullptr); }
// Holds a reference to the object until another replaces it or the descriptor is destroyed; null
// clears it.
void CaptureDescriptor::setCaptureObject(NS::Object* object) { Replace<NS::Object>(mCaptureObject, object); }

} // namespace MTL
