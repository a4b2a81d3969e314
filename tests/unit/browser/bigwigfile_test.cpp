// The bigWig writer's faults: each is reported by EndBigWigFile, none passes as a file written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "output/bigwigfile.h"

namespace {

struct Interval {
    uint32_t chrom, start, end;
};

TEST(BigWigFile, FaultsAreReported) {
    const std::vector<const char*> names = {"a", "b"};
    const std::vector<uint32_t> lengths = {1000, 500};
    const std::vector<Interval> inOrder = {{0, 0, 100}, {0, 100, 900}, {1, 0, 500}};
    const struct {
        const char* what;
        const char* out;   // the file written
        bool spoolWritable;
        std::vector<Interval> intervals;
        std::string fault;
    } cases[] = {
        {"a file written whole", "file", true, inOrder, ""},
        {"a full disk", "/dev/full", true, inOrder, "No space left on device"},
        {"a zoom spool that cannot be written", "file", false, inOrder,
         "the zoom levels' temporary file: Bad file descriptor"},
        {"a chromosome after a later one", "file", true, {{1, 0, 10}, {0, 0, 10}}, "the intervals are out of order"},
        {"overlapping intervals", "file", true, {{0, 0, 10}, {0, 5, 20}}, "the intervals are out of order"},
        {"an interval past its chromosome's end", "file", true, {{1, 400, 501}}, "the intervals are out of order"},
    };
    char dir[] = "/tmp/bigwigfile_test_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/t.bw";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::FILE* out = std::fopen(c.out == std::string("file") ? file.c_str() : c.out, "wb");
        ASSERT_NE(out, nullptr);
        std::FILE* spool = std::tmpfile();
        ASSERT_NE(spool, nullptr);
        const int fd = c.spoolWritable ? fileno(spool) : open("/dev/null", O_RDONLY);
        BigWigFile w;
        StartBigWigFile(w, out, fd, names, lengths, ChooseZoomLevels(lengths, c.intervals.size(), 10));
        for (const Interval& i : c.intervals) AddBigWigInterval(w, i.chrom, i.start, i.end, 0.5f);
        EXPECT_EQ(EndBigWigFile(w), c.fault);
        if (!c.spoolWritable) close(fd);
        std::fclose(spool);
        std::fclose(out);
    }
    unlink(file.c_str());
    rmdir(dir);
}

// Bins of 10 bases for 3 intervals in 1,500 bases would not halve them: the coarsest level
// alone. Many intervals get every level that halves the bins of the one before.
TEST(BigWigFile, ZoomLevelsHalveTheData) {
    const std::vector<uint32_t> lengths = {1000, 500};
    EXPECT_EQ(ChooseZoomLevels(lengths, 3, 10), (std::vector<uint32_t>{10u << 18}));
    // 1,500 intervals: bins of 10 bases (150 bins), 40 (38), 160 (11), 640 (3); from 2,560 on 2.
    EXPECT_EQ(ChooseZoomLevels(lengths, 1500, 10), (std::vector<uint32_t>{10, 40, 160, 640}));
}

}  // namespace
