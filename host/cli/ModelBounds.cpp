/*
 * Estimates the box a model occupies from its splats' centres and sizes. Plain files are read row
 * by row, compressed ones are reduced to the two corners of each chunk. Both ways fill the same
 * pair of parallel vectors, where an unusable centre stays as NaN so that the indices keep
 * matching. Quartiles from a sample then decide which centres the box takes in.
 */
#include "ModelBounds.h"

#include "Brimlow/EncodingUtils.h"
#include "Brimlow/ModelFile.h"
#include "Brimlow/PLYFileReader.h"
#include "Brimlow/PlainRows.h"

#include <glm/common.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace brimlow::cli {

namespace {

using PLYData = PLYFileReader::PLYData;

// Centres of the splats and their sizes (three standard deviations of the largest axis); a centre
// that is not usable is NaN and takes no part.
struct Splats {
    std::vector<glm::vec3> centres;
    std::vector<float> sizes;
};

// The exponential grows with its argument, so picking the largest logarithm first needs a single
// exp: 0, -1 and -2 give 3 * e^0 = 3.
float SizeOfLogScales(float x, float y, float z)
{
    return 3.f * std::exp(std::max({x, y, z}));
}

// Both vectors get their full size before the blocks run, so each row writes to its own index and
// blocks may come in any order or on several threads.
Splats ReadPlain(const PLYData& data, const splat::ModelFile& file, const splat::Executor& executor)
{
    Splats splats;
    splats.centres.resize(data.mCount);
    splats.sizes.resize(data.mCount);
    const auto& position = data.mPositionOffsets;
    const auto& scale = data.mScaleOffsets;
    splat::PlainRows(data, file, executor).ForEachBlock([&](size_t, uint64_t first, uint64_t count, const uint8_t* row) {
        for (uint64_t i = first; i < first + count; ++i, row += data.mStride) {
            const glm::vec3 centre(splat::LoadFloat(row, position[0]), splat::LoadFloat(row, position[1]),
                                   splat::LoadFloat(row, position[2]));
            splats.centres[i] = splat::IsUsablePosition(centre) ? centre : glm::vec3(NAN);
            splats.sizes[i] = SizeOfLogScales(splat::LoadFloat(row, scale[0]), splat::LoadFloat(row, scale[1]),
                                              splat::LoadFloat(row, scale[2]));
        }
    });
    return splats;
}

// A chunk row: minimum and maximum of the positions, then of the log scales (12 floats).
Splats ReadCompressed(const PLYData& data)
{
    Splats splats;
    for (size_t offset = 0; offset + 48 <= data.mChunkData.size(); offset += 48) {
        float chunk[12];
        std::memcpy(chunk, data.mChunkData.data() + offset, sizeof chunk);
        // Elements 9 to 11 are the maxima of the log scales, so both corners get an upper limit of
        // the sizes in their chunk.
        const float size = SizeOfLogScales(chunk[9], chunk[10], chunk[11]);
        for (const glm::vec3 corner : {glm::vec3(chunk[0], chunk[1], chunk[2]), glm::vec3(chunk[3], chunk[4], chunk[5])}) {
            splats.centres.push_back(splat::IsUsablePosition(corner) ? corner : glm::vec3(NAN));
            splats.sizes.push_back(size);
        }
    }
    return splats;
}

// The value at fraction q of the values' order, between two neighbours in proportion.
float Quantile(std::vector<float>& values, double q)
{
    // Needs at least one value, since size() - 1 would wrap on an empty vector. For 1, 2, 3, 4 and
    // q = 0.25 the position is 0.75 and the result 1 + 0.75 * (2 - 1) = 1.75.
    const double position = q * static_cast<double>(values.size() - 1);
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(position);
    // Reorders the caller's vector so that nothing after `at` is smaller than it; the least of
    // that tail is the next neighbour, without a full sort.
    std::nth_element(values.begin(), at, values.end());
    if (at + 1 == values.end())
        return *at;
    const float next = *std::min_element(at + 1, values.end());
    return *at + static_cast<float>(position - std::floor(position)) * (next - *at);
}

// The finite values pick(i) of at most 65,536 usable splats i, spread evenly.
template <class Pick>
std::vector<float> Sample(const Splats& splats, Pick pick)
{
    constexpr size_t kSample = 65536;
    const size_t step = std::max<size_t>(1, splats.centres.size() / kSample);
    std::vector<float> sample;
    for (size_t i = 0; i < splats.centres.size(); i += step)
        if (const float value = pick(i); !std::isnan(splats.centres[i].x) && std::isfinite(value))
            sample.push_back(value);
    return sample;
}

ModelBounds BoundsOf(const Splats& splats)
{
    glm::vec3 low(0.f), high(0.f); // the quartiles of each axis
    float largestRange = 0.f;
    for (int axis = 0; axis < 3; ++axis) {
        std::vector<float> sample = Sample(splats, [&](size_t i) { return splats.centres[i][axis]; });
        if (sample.empty())
            return {};
        low[axis] = Quantile(sample, 0.25);
        high[axis] = Quantile(sample, 0.75);
        largestRange = std::max(largestRange, high[axis] - low[axis]);
    }
    // The widest range serves all three axes, so a flat model keeps room on its thin one: with a
    // widest range of 2, quartiles of -1 and 1 put the fences at -7 and 7, quartiles of 0 and 0 at
    // -6 and 6.
    const glm::vec3 fenceLow = low - 3.f * largestRange, fenceHigh = high + 3.f * largestRange;

    ModelBounds bounds;
    glm::vec3 boxLow(std::numeric_limits<float>::max()), boxHigh(-std::numeric_limits<float>::max());
    for (const glm::vec3& centre : splats.centres) {
        if (std::isnan(centre.x))
            continue;
        if (glm::any(glm::lessThan(centre, fenceLow)) || glm::any(glm::greaterThan(centre, fenceHigh))) {
            ++bounds.outliers;
            continue;
        }
        boxLow = glm::min(boxLow, centre);
        boxHigh = glm::max(boxHigh, centre);
    }
    std::vector<float> sizes = Sample(splats, [&](size_t i) { return splats.sizes[i]; });
    const double size = sizes.empty() ? 0.0 : Quantile(sizes, 0.5);
    bounds.min = glm::dvec3(boxLow) - size;
    bounds.max = glm::dvec3(boxHigh) + size;
    return bounds;
}

} // namespace

ModelBounds ReadModelBounds(const std::filesystem::path& model, const splat::Executor& executor)
{
    const splat::ModelFile file(model);
    // This first read tells the form and the row layout, enough for a plain model; a compressed
    // one is read again for its chunk data.
    const PLYData header = PLYFileReader::ReadFile(file, 0, false, executor);
    if (header.mCompressed)
        return BoundsOf(ReadCompressed(PLYFileReader::ReadFile(file, 0, true, executor)));
    return BoundsOf(ReadPlain(header, file, executor));
}

} // namespace brimlow::cli
