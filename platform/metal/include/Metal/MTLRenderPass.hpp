/*
 * Describes the targets of a render pass and what happens to their contents when it starts and
 * ends. The descriptor gathers eight color slots, a depth attachment and a stencil attachment.
 * Their common base holds the texture, the level and slice to draw into, and the load and store
 * actions, while each derived type adds a clear value of its own kind.
 */
#pragma once

#include "Metal/MTLTexture.hpp"
#include "Metal/MTLTypes.hpp"

namespace MTL {

// DontCare leaves the old contents undefined, so it suits only a pass that writes every pixel it
// later needs. Clear fills the target with the attachment's clear value, which the other two
// actions ignore.
enum LoadAction : NS::UInteger {
    LoadActionDontCare = 0,
    LoadActionLoad = 1,
    LoadActionClear = 2,
};

// With DontCare the result may be dropped when the pass ends, so a target that is read later needs
// Store.
enum StoreAction : NS::UInteger {
    StoreActionDontCare = 0,
    StoreActionStore = 1,
    StoreActionMultisampleResolve = 2,
};

class RenderPassAttachmentDescriptor : public NS::Referencing<RenderPassAttachmentDescriptor> {
public:
    Texture* texture() const { return mTexture; }
    void setTexture(const Texture* texture);
    NS::UInteger level() const { return mLevel; }
    void setLevel(NS::UInteger value) { mLevel = value; }
    NS::UInteger slice() const { return mSlice; }
    void setSlice(NS::UInteger value) { mSlice = value; }
    LoadAction loadAction() const { return mLoadAction; }
    void setLoadAction(LoadAction value) { mLoadAction = value; }
    StoreAction storeAction() const { return mStoreAction; }
    void setStoreAction(StoreAction value) { mStoreAction = value; }

protected:
    RenderPassAttachmentDescriptor() = default;
    ~RenderPassAttachmentDescriptor() override;

private:
    Texture* mTexture = nullptr;
    NS::UInteger mLevel = 0;
    NS::UInteger mSlice = 0;
    // Both actions start as DontCare: setting only the texture neither keeps the old contents nor
    // saves the new ones.
    LoadAction mLoadAction = LoadActionDontCare;
    StoreAction mStoreAction = StoreActionDontCare;
};

class RenderPassColorAttachmentDescriptor
    : public NS::Referencing<RenderPassColorAttachmentDescriptor, RenderPassAttachmentDescriptor> {
public:
    static RenderPassColorAttachmentDescriptor* alloc();
    RenderPassColorAttachmentDescriptor* init();
    ClearColor clearColor() const { return mClearColor; }
    void setClearColor(ClearColor value) { mClearColor = value; }

protected:
    RenderPassColorAttachmentDescriptor() = default;

private:
    // Opaque black: the fourth component, alpha, is 1.
    ClearColor mClearColor{0, 0, 0, 1};
};

class RenderPassDepthAttachmentDescriptor
    : public NS::Referencing<RenderPassDepthAttachmentDescriptor, RenderPassAttachmentDescriptor> {
public:
    static RenderPassDepthAttachmentDescriptor* alloc();
    RenderPassDepthAttachmentDescriptor* init();
    double clearDepth() const { return mClearDepth; }
    void setClearDepth(double value) { mClearDepth = value; }

protected:
    RenderPassDepthAttachmentDescriptor() = default;

private:
    // The far end of the 0 to 1 depth range, as a less-than depth test needs; reversed depth needs
    // 0 instead.
    double mClearDepth = 1.0;
};

class RenderPassStencilAttachmentDescriptor
    : public NS::Referencing<RenderPassStencilAttachmentDescriptor, RenderPassAttachmentDescriptor> {
public:
    static RenderPassStencilAttachmentDescriptor* alloc();
    RenderPassStencilAttachmentDescriptor* init();
    uint32_t clearStencil() const { return mClearStencil; }
    void setClearStencil(uint32_t value) { mClearStencil = value; }

protected:
    RenderPassStencilAttachmentDescriptor() = default;

private:
    uint32_t mClearStencil = 0;
};

class RenderPassColorAttachmentDescriptorArray : public NS::Referencing<RenderPassColorAttachmentDescriptorArray> {
public:
    // Valid indices are 0 to 7. The pipeline's color array has the same size, because entry i
    // there gives the format of the texture in slot i here.
    static constexpr NS::UInteger kCount = 8;
    RenderPassColorAttachmentDescriptor* object(NS::UInteger index);
    void setObject(const RenderPassColorAttachmentDescriptor* attachment, NS::UInteger index);
    // Null when entry `index` was never made.
    RenderPassColorAttachmentDescriptor* existing(NS::UInteger index) const;

protected:
    ~RenderPassColorAttachmentDescriptorArray() override;

private:
    // The constructor is private and no alloc() is declared here, so the friend is what lets
    // RenderPassDescriptor make its array.
    friend class RenderPassDescriptor;
    RenderPassColorAttachmentDescriptorArray() = default;
    // The braces set all eight pointers to null, the value by which existing() reports an entry
    // that was never made.
    RenderPassColorAttachmentDescriptor* mEntries[kCount] = {};
};

class RenderPassDescriptor : public NS::Referencing<RenderPassDescriptor> {
public:
    static RenderPassDescriptor* alloc();
    RenderPassDescriptor* init();
    // Autoreleased.
    static RenderPassDescriptor* renderPassDescriptor();

    RenderPassColorAttachmentDescriptorArray* colorAttachments() const { return mColorAttachments; }
    RenderPassDepthAttachmentDescriptor* depthAttachment() const { return mDepthAttachment; }
    void setDepthAttachment(const RenderPassDepthAttachmentDescriptor* attachment);
    RenderPassStencilAttachmentDescriptor* stencilAttachment() const { return mStencilAttachment; }
    void setStencilAttachment(const RenderPassStencilAttachmentDescriptor* attachment);

protected:
    RenderPassDescriptor();
    ~RenderPassDescriptor() override;

private:
    // These three pointers have no initializer, so the constructor must set each one before a
    // getter reads it.
    RenderPassColorAttachmentDescriptorArray* mColorAttachments;
    RenderPassDepthAttachmentDescriptor* mDepthAttachment;
    RenderPassStencilAttachmentDescriptor* mStencilAttachment;
};

} // namespace MTL
