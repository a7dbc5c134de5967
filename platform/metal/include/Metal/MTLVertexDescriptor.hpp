/*
 * Describes how a render pipeline reads its vertex data out of buffers. A VertexDescriptor leads
 * to two arrays, one of attributes and one of buffer layouts, whose entries come into being when
 * object() first asks for them. An attribute gives a format, an offset and a buffer index, and the
 * layout stored under that same index gives the stride and the stepping. Code that only wants to
 * look uses existing(), which makes nothing, so an entry nobody touched stays null.
 */
#pragma once

#include "Foundation/Foundation.hpp"

namespace MTL {

// The values are Metal's own and leave a gap: nothing here lies between 39 and 45, so a table
// indexed by format has to allow for holes.
enum VertexFormat : NS::UInteger {
    VertexFormatInvalid = 0,
    VertexFormatUChar2 = 1,
    VertexFormatUChar3 = 2,
    VertexFormatUChar4 = 3,
    VertexFormatChar2 = 4,
    VertexFormatChar3 = 5,
    VertexFormatChar4 = 6,
    VertexFormatUChar2Normalized = 7,
    VertexFormatUChar3Normalized = 8,
    VertexFormatUChar4Normalized = 9,
    VertexFormatChar2Normalized = 10,
    VertexFormatChar3Normalized = 11,
    VertexFormatChar4Normalized = 12,
    VertexFormatUShort2 = 13,
    VertexFormatUShort3 = 14,
    VertexFormatUShort4 = 15,
    VertexFormatShort2 = 16,
    VertexFormatShort3 = 17,
    VertexFormatShort4 = 18,
    VertexFormatUShort2Normalized = 19,
    VertexFormatUShort3Normalized = 20,
    VertexFormatUShort4Normalized = 21,
    VertexFormatShort2Normalized = 22,
    VertexFormatShort3Normalized = 23,
    VertexFormatShort4Normalized = 24,
    VertexFormatHalf2 = 25,
    VertexFormatHalf3 = 26,
    VertexFormatHalf4 = 27,
    VertexFormatFloat = 28,
    VertexFormatFloat2 = 29,
    VertexFormatFloat3 = 30,
    VertexFormatFloat4 = 31,
    VertexFormatInt = 32,
    VertexFormatInt2 = 33,
    VertexFormatInt3 = 34,
    VertexFormatInt4 = 35,
    VertexFormatUInt = 36,
    VertexFormatUInt2 = 37,
    VertexFormatUInt3 = 38,
    VertexFormatUInt4 = 39,
    VertexFormatUChar = 45,
    VertexFormatChar = 46,
    VertexFormatUCharNormalized = 47,
    VertexFormatCharNormalized = 48,
    VertexFormatUShort = 49,
    VertexFormatShort = 50,
    VertexFormatUShortNormalized = 51,
    VertexFormatShortNormalized = 52,
    VertexFormatHalf = 53,
};

// Decides when the fetch moves on to the next element of a buffer: with each vertex, after every
// stepRate instances, or not at all for Constant.
enum VertexStepFunction : NS::UInteger {
    VertexStepFunctionConstant = 0,
    VertexStepFunctionPerVertex = 1,
    VertexStepFunctionPerInstance = 2,
};

class VertexAttributeDescriptor : public NS::Referencing<VertexAttributeDescriptor> {
public:
    static VertexAttributeDescriptor* alloc();
    VertexAttributeDescriptor* init();
    VertexFormat format() const { return mFormat; }
    void setFormat(VertexFormat value) { mFormat = value; }
    NS::UInteger offset() const { return mOffset; }
    void setOffset(NS::UInteger value) { mOffset = value; }
    NS::UInteger bufferIndex() const { return mBufferIndex; }
    void setBufferIndex(NS::UInteger value) { mBufferIndex = value; }

protected:
    VertexAttributeDescriptor() = default;

private:
    // Starts as invalid, so an attribute that was made by object() but never given a format can be
    // told from one that was set up.
    VertexFormat mFormat = VertexFormatInvalid;
    NS::UInteger mOffset = 0;
    // Also the index of the matching entry in the layouts array. Interleaved attributes share it:
    // a position at offset 0 and a normal at offset 12, both with buffer index 0, are stepped by
    // the one stride in layout 0.
    NS::UInteger mBufferIndex = 0;
};

class VertexBufferLayoutDescriptor : public NS::Referencing<VertexBufferLayoutDescriptor> {
public:
    static VertexBufferLayoutDescriptor* alloc();
    VertexBufferLayoutDescriptor* init();
    NS::UInteger stride() const { return mStride; }
    void setStride(NS::UInteger value) { mStride = value; }
    VertexStepFunction stepFunction() const { return mStepFunction; }
    void setStepFunction(VertexStepFunction value) { mStepFunction = value; }
    NS::UInteger stepRate() const { return mStepRate; }
    void setStepRate(NS::UInteger value) { mStepRate = value; }

protected:
    VertexBufferLayoutDescriptor() = default;

private:
    NS::UInteger mStride = 0;
    // With this default and a step rate of 1 a new layout already suits plain per-vertex data;
    // only the stride, which starts at 0, still has to be given.
    VertexStepFunction mStepFunction = VertexStepFunctionPerVertex;
    NS::UInteger mStepRate = 1;
};

// Indexed arrays of sub-descriptors: object(i) makes entry i on first use and owns it.
class VertexAttributeDescriptorArray : public NS::Referencing<VertexAttributeDescriptorArray> {
public:
    VertexAttributeDescriptor* object(NS::UInteger index);
    void setObject(const VertexAttributeDescriptor* attribute, NS::UInteger index);
    // Null when entry `index` was never made.
    VertexAttributeDescriptor* existing(NS::UInteger index) const { return index < 31 ? mEntries[index] : nullptr; }

protected:
    ~VertexAttributeDescriptorArray() override;

private:
    // The constructor is private, so the arrays are made by VertexDescriptor and not by callers.
    friend class VertexDescriptor;
    VertexAttributeDescriptorArray() = default;
    // Valid indices are 0 to 30. The bound is written out again in existing(), so the two must
    // change together.
    VertexAttributeDescriptor* mEntries[31] = {};
};

class VertexBufferLayoutDescriptorArray : public NS::Referencing<VertexBufferLayoutDescriptorArray> {
public:
    VertexBufferLayoutDescriptor* object(NS::UInteger index);
    void setObject(const VertexBufferLayoutDescriptor* layout, NS::UInteger index);
    // Null when entry `index` was never made.
    VertexBufferLayoutDescriptor* existing(NS::UInteger index) const { return index < 31 ? mEntries[index] : nullptr; }

protected:
    ~VertexBufferLayoutDescriptorArray() override;

private:
    friend class VertexDescriptor;
    VertexBufferLayoutDescriptorArray() = default;
    // Null marks a buffer index without a layout. As with the attributes, the 31 here and the one
    // in existing() must stay equal.
    VertexBufferLayoutDescriptor* mEntries[31] = {};
};

// The vertex inputs of a render pipeline: attribute i feeds the vertex function's input i
// from buffer bufferIndex, whose layout gives the stride.
class VertexDescriptor : public NS::Referencing<VertexDescriptor> {
public:
    static VertexDescriptor* alloc();
    VertexDescriptor* init();
    // Autoreleased.
    static VertexDescriptor* vertexDescriptor();
    // Hands out the descriptor's own array and not a copy, so a change made through the pointer
    // changes this descriptor.
    VertexAttributeDescriptorArray* attributes() const { return mAttributes; }
    VertexBufferLayoutDescriptorArray* layouts() const { return mLayouts; }
    void reset();

protected:
    VertexDescriptor();
    ~VertexDescriptor() override;

private:
    VertexAttributeDescriptorArray* mAttributes;
    VertexBufferLayoutDescriptorArray* mLayouts;
};

} // namespace MTL
