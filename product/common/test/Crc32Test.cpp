/*
 * Checks crc32 against fixed values for short inputs and against Python's zlib.crc32 on random
 * data. The random test writes each block to a file and computes its checksum, then runs one
 * Python process over all files and compares the printed lines by position. Paths, checksums and
 * sizes must therefore stay in the same order.
 */
#include "businesslogic/vtx/Crc32.h"

#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kx/testing/ChildProcess.h"
#include "kx/testing/SandboxRoot.h"

using businesslogic::vtx::crc32;

namespace {

unsigned int crcOf(std::string const& text)
{
    return crc32(reinterpret_cast<unsigned char const*>(text.data()), static_cast<unsigned int>(text.size()));
}

} // namespace

TEST(Crc32, MatchesTheKnownCheckValues)
{
    EXPECT_EQ(crcOf("123456789"), 0xCBF43926U);
    EXPECT_EQ(crcOf(std::string(1, '\0')), 0xD202EF8DU);
    EXPECT_EQ(crcOf("The quick brown fox jumps over the lazy dog"), 0x414FA339U);
    // With length 0 the null pointer must not be read; the checksum of no data is 0.
    EXPECT_EQ(crc32(nullptr, 0), 0U);
}

TEST(Crc32, AgreesWithPythonsZlibOnRandomData)
{
    std::random_device seeder;
    unsigned int const seed = seeder();
    // Puts the seed into failure messages, so that a failing run can be repeated with the same
    // data.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    kx::testing::TempDir dir;
    // Covers tiny blocks, both sides of 256 and one byte more than 64 KiB.
    std::vector<std::size_t> const sizes{1, 2, 3, 4, 7, 255, 256, 257, 1000, 4096, 65537};
    std::vector<std::string> argv{kx::testing::ChildProcess::python(), "-c",
                                  "import sys, zlib\n"
                                  "for name in sys.argv[1:]:\n"
                                  "    print(zlib.crc32(open(name, 'rb').read()))\n"};
    std::vector<unsigned int> ours;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        std::string data(sizes[i], '\0');
        for (char& c : data) {
            c = static_cast<char>(random() & 0xFFU);
        }
        std::string const path = dir.file("data" + std::to_string(i));
        // The temporary stream closes at the end of this statement, so the file is complete before
        // Python opens it.
        std::ofstream(path, std::ios::binary) << data;
        argv.push_back(path);
        ours.push_back(crcOf(data));
    }

    auto const python = kx::testing::runProgram(argv);
    ASSERT_EQ(python.exitCode, 0) << python.err;
    std::istringstream lines(python.out);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE("size " + std::to_string(sizes[i]));
        std::uint64_t theirs = 0;
        ASSERT_TRUE(lines >> theirs);
        EXPECT_EQ(ours[i], theirs);
    }
}
