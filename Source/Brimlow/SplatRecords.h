#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <cstddef>
#include <cstdint>

// The GPU records of the splat renderer, byte for byte as its kernels read them.

// One copy per instance of the packs "ModelConstants{}" and "NoiseConstants{}", as packed.
struct ModelConstants1 {
    uint8_t mBytes[256];
};
struct NoiseConstants1 {
    uint8_t mBytes[256];
};

struct CalcDistancesConstantsWithoutPadding {
    glm::mat4 mMatrixAlign;
    glm::mat4 mMatrixVP; // view (fourth row of its first three columns negated) * model
    int32_t mSplatCount;
    int32_t mInstanceIndex;
};
static_assert(offsetof(CalcDistancesConstantsWithoutPadding, mSplatCount) == 128);

struct CalcViewDataConstantsWithoutPadding {
    glm::mat4 mMatrixAlign;
    glm::mat4 mMatrixTransform;
    glm::mat4 mMatrixWorldToObject;
    glm::mat4 mMatrixVP;
    glm::mat4 mMatrixMV;
    glm::mat4 mMatrixCamera;
    glm::mat4 mMatrixP;
    glm::vec4 mScreenParams;
    glm::vec4 mWorldSpaceCameraPos;
    float mSplatScale;
    float mSplatOpacityScale;
    int32_t mSHOrder;
    int32_t mSplatCount;
    int32_t mCameraType;
    int32_t mDrawingIndex;
    int32_t mLightsCount;
    int32_t mDrawZDepth;
    float mZDepthNear;
    float mZDepthFar;
};
static_assert(offsetof(CalcViewDataConstantsWithoutPadding, mSplatScale) == 480);
static_assert(sizeof(CalcViewDataConstantsWithoutPadding) == 520);

struct ExportConstantsWithoutPadding {
    glm::mat4 mMatrixAlign;
    glm::mat4 mMatrixTransform;
    glm::mat4 mMatrixUnscale;
    glm::vec4 mRotationQuat; // x, y, z, w
    float mWignerD1[12];
    float mWignerD2[28];
    float mWignerD3[52];
    float mSplatScale;
    float mSplatOpacityScale;
    int32_t mSHOrder;
    int32_t mSplatCount;
    int32_t mDrawingIndex;
    int32_t mLightsCount;
};
static_assert(offsetof(ExportConstantsWithoutPadding, mWignerD2) == 256);
static_assert(offsetof(ExportConstantsWithoutPadding, mSplatScale) == 576);
static_assert(sizeof(ExportConstantsWithoutPadding) == 600);

// One exported splat instance, in the order of a plain model file's properties.
struct ExportSplatData {
    uint32_t skip; // non-zero: left out of the export
    float pos[3];
    float nor[3];
    float dc0[3];
    float shR[15];
    float shG[15];
    float shB[15];
    float opacity;
    float scale[3];
    float rot[4]; // w, x, y, z as rot_0 to rot_3
};
static_assert(sizeof(ExportSplatData) == 252);

// The view data of one splat instance, written by the view-data kernel.
struct SplatViewData {
    float pos[4];
    float axis1[2];
    float axis2[2];
    uint32_t color[2];
};
static_assert(sizeof(SplatViewData) == 40);
