// Writes the frame benchmarks' cloud (bench::CloudSplat) as a plain PLY model file, in the scene
// export's shape (62 floats, 248 bytes a splat: normals 0), for the whole-process benchmarks:
//     write_cloud_model FILE SPLATS
#include "BenchRandom.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Writes beside the target and renames it over when complete; false on any failure.
bool Write(const std::filesystem::path& target, unsigned long long count)
{
    const std::filesystem::path partial = target.string() + ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr)
        return false;
    const std::string header = bench::PlainHeader(count);
    bool written = std::fwrite(header.data(), 1, header.size(), file) == header.size();
    bench::Random random;
    std::vector<float> rows;
    for (unsigned long long done = 0; written && done < count;) {
        const unsigned long long block = std::min(count - done, 65536ull);
        rows.assign(block * 62, 0.f);
        for (unsigned long long i = 0; i < block; ++i) {
            float splat[bench::kCloudFloats];
            bench::CloudSplat(random, splat);
            float* row = &rows[i * 62];
            std::copy(splat, splat + 3, row);                        // position; normals stay 0
            std::copy(splat + 3, splat + bench::kCloudFloats, row + 6); // the rest in file order
        }
        written = std::fwrite(rows.data(), sizeof(float), rows.size(), file) == rows.size();
        done += block;
    }
    written = std::fclose(file) == 0 && written;
    std::error_code error;
    if (written)
        std::filesystem::rename(partial, target, error);
    if (!written || error) {
        std::filesystem::remove(partial, error);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    char* end = nullptr;
    const unsigned long long count = argc == 3 ? std::strtoull(argv[2], &end, 10) : 0;
    if (count == 0 || *end != '\0') {
        std::fprintf(stderr, "usage: write_cloud_model FILE SPLATS\n");
        return 2;
    }
    if (!Write(argv[1], count)) {
        std::fprintf(stderr, "write_cloud_model: could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
