// A batch's memory budget: files in flight never hold more than it, but a
// file larger than the whole budget still runs, alone; files are admitted
// in their order, so a large one is not passed over by smaller ones behind
// it. And the estimate rests on the sides the header gives.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "image/Image.h"
#include "image/formats/PictureSides.h"
#include "tests/TempDir.h"
#include "tool/BatchMemory.h"

namespace {

using namespace std::chrono_literals;

TEST(MemoryBudget, TheFilesInFlightStayWithinTheBudgetAndALargeOneRunsAlone)
{
    const struct {
        uint64_t budget;
        std::vector<uint64_t> files;
        uint64_t mostExpected;  // the most in flight at once may reach, at most
    } cases[] = {
        {100, {30, 30, 30, 30, 30, 30, 30, 30}, 90},
        {100, {60, 50, 40, 70, 10, 90}, 100},
        {100, {250, 10, 10, 250}, 250},  // a file above the budget runs, but alone
        {0, {500, 500, 500}, 1500},      // no bound
    };
    for (const auto& c : cases) {
        MemoryBudget budget(c.budget);
        std::atomic<uint64_t> inFlight{0}, most{0};
        std::atomic<bool> largeWithOthers{false};
        std::vector<std::thread> workers;
        for (uint64_t bytes : c.files)
            workers.emplace_back([&, bytes] {
                budget.take(bytes);
                const uint64_t now = inFlight += bytes;
                if (c.budget && bytes > c.budget && now != bytes) largeWithOthers = true;
                for (uint64_t seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {}
                std::this_thread::sleep_for(5ms);
                inFlight -= bytes;
                budget.give(bytes);
            });
        for (std::thread& worker : workers) worker.join();
        EXPECT_LE(most.load(), c.mostExpected) << c.budget;
        EXPECT_FALSE(largeWithOthers) << c.budget;
        EXPECT_LE(budget.mostInFlight(), c.mostExpected);
    }
}

TEST(MemoryBudget, ASmallFileWaitsBehindALargeOneThatWaits)
{
    MemoryBudget budget(100);
    budget.take(60);  // in flight
    std::atomic<bool> largeIn{false}, smallIn{false};
    std::thread large([&] {
        budget.take(80);
        largeIn = true;
    });
    while (budget.waiting() != 1) std::this_thread::yield();  // the large one waits
    std::thread small([&] {
        budget.take(10);  // would fit beside the 60, but the large one is first
        smallIn = true;
    });
    while (budget.waiting() != 2) std::this_thread::yield();
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(largeIn);
    EXPECT_FALSE(smallIn);
    budget.give(60);
    large.join();
    small.join();
    EXPECT_TRUE(largeIn);
    EXPECT_TRUE(smallIn);
}

TEST(BatchMemory, TheEstimateRestsOnTheSidesTheHeaderGives)
{
    const TempDir dir;
    const std::vector<std::string> kinds = {".png", ".tga", ".bmp", ".pcx", ".dds", ".jpg"};
    for (const std::string& kind : kinds) {
        Image picture;
        // 90 KB uncompressed, so the sides come from the file's head alone.
        const std::vector<unsigned char> grey(200 * 151 * 3, 128);
        picture.adoptPixels(const_cast<unsigned char*>(grey.data()), 200, 151, FORMAT_RGB8, Ownership::BORROWS,
                            LEVEL_ZERO_ONLY);
        const std::string name = dir.file("map" + kind);
        ASSERT_TRUE(picture.saveImage(name.c_str())) << kind;
        PictureSides sides;
        ASSERT_TRUE(readPictureSides(name.c_str(), sides)) << kind;
        EXPECT_EQ(sides.width, 200) << kind;
        EXPECT_EQ(sides.height, 151) << kind;
    }

    ConversionSettings settings;
    const uint64_t small = estimatedConversionBytes(dir.file("map.png"), settings);
    settings.container = Container::KTX2;
    settings.mips = MipFilter::NORMALIZE;
    EXPECT_GT(estimatedConversionBytes(dir.file("map.png"), settings), small);

    // A file that gives no sides costs little: its conversion fails at once.
    writeAll(dir.file("broken.png"), "\x89PNG\r\n\x1a\n cut short");
    PictureSides none;
    EXPECT_FALSE(readPictureSides(dir.file("broken.png").c_str(), none));
    EXPECT_LT(estimatedConversionBytes(dir.file("broken.png"), settings), small);
}

}  // namespace
