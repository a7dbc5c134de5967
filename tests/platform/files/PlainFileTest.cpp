// The stores that the stand-ins read whole are read within a bound, checked on the file's size
// before anything is read and kept while it is read: another user of a shared root may put a file of
// any size at a store's name at no cost (a sparse file), or grow one while a run reads it. The test
// executable interposes read to count what is read and to grow the file at the first read of it
// (support/ReadsOfAFile.h).

#include <StandInFiles/PlainFile.h>

#include "support/ReadsOfAFile.h"
#include "support/SameBytes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
using standin::kLargestStore;

TEST(PlainFile, AStoreIsReadWholeWithinTheBound)
{
    const std::string tooLarge = "it is larger than the 16 MiB a store may hold";
    const struct {
        const char* what;
        std::string text;        // what the file holds
        uintmax_t size;          // its size, the text followed by a sparse tail
        std::function<void(const fs::path&)> atFirstRead;
        std::string error;       // none where the file is read
        size_t read;             // bytes read of it
    } cases[] = {
        {"a small store", "{}", 2, nullptr, "", 2},
        {"a store at the bound", std::string(kLargestStore, 'x'), kLargestStore, nullptr, "", kLargestStore},
        {"a store one byte past the bound", "{}", kLargestStore + 1, nullptr, tooLarge, 0},
        {"a sparse store of a terabyte", "{}", uintmax_t(1) << 40, nullptr, tooLarge, 0},
        {"a store that grows past the bound as it is read", "{}", 2,
         [](const fs::path& file) { fs::resize_file(file, 2 * kLargestStore); }, tooLarge, kLargestStore + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const brimlow::test::TempFolder folder("brimlow-plain-file");
        const fs::path file = folder.Write("store.json", c.text);
        fs::resize_file(file, c.size);
        const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(descriptor, 0);
        std::string bytes;
        std::error_code error;
        size_t read = 0;
        {
            const brimlow::test::ReadsOfAFile reads("store.json", c.atFirstRead ? [&] { c.atFirstRead(file); }
                                                                                : std::function<void()>());
            error = standin::ReadStoreAndClose(descriptor, bytes);
            read = reads.Bytes();
        }
        EXPECT_EQ(error ? error.message() : "", c.error);
        EXPECT_EQ(read, c.read);
        if (!error) {
            EXPECT_TRUE(brimlow::test::SameBytes(bytes, c.text));
        }
        EXPECT_EQ(::fcntl(descriptor, F_GETFD), -1) << "the descriptor is closed";
        EXPECT_EQ(errno, EBADF);
    }
}

} // namespace
