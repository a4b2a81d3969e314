#include "src/outputfile.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "src/fatal.h"
#include "tests/unit/fasta/scratch.h"

namespace {

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    return names;
}

TEST(FatalMessage, SuiteForm) {
    EXPECT_EQ(FatalMessage("wordcount", "x.fa", 12, "bad"), "wordcount: x.fa:12: bad");
    EXPECT_EQ(FatalMessage("wordcount", "x.fa", 0, "bad"), "wordcount: x.fa: bad");
    EXPECT_EQ(FatalMessage("wordcount", "", 0, "bad"), "wordcount: bad");
}

TEST(OutputFile, AppearsWholeAtCommit) {
    std::string dir = ScratchDir();
    std::string path = dir + "/out.tsv";
    WriteFile(path, "old\n");
    OutputFile o;
    OpenOutput(o, "test", path);
    WriteOutput(o, "new\n", 4);
    EXPECT_EQ(ReadWhole(path), "old\n") << "the old file stays until the new one is complete";
    EXPECT_EQ(Names(dir).size(), 2u);
    CommitOutput(o);
    EXPECT_EQ(ReadWhole(path), "new\n");
    EXPECT_EQ(Names(dir), std::vector<std::string>{"out.tsv"});
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    // A replaced file keeps its permissions.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    OutputFile again;
    OpenOutput(again, "test", path);
    CommitOutput(again);
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(ReadWhole(path), "");
}

TEST(OutputFileDeathTest, EarlyEndLeavesNoTrace) {
    std::string dir = ScratchDir();
    std::string path = dir + "/out.tsv";
    WriteFile(path, "old\n");
    EXPECT_EXIT(
        {
            OutputFile o;
            OpenOutput(o, "test", path);
            WriteOutput(o, "half", 4);
            Fatal("test", "in.fa", 3, "bad input");
        },
        testing::ExitedWithCode(1), "test: in.fa:3: bad input\n");
    EXPECT_EQ(Names(dir), std::vector<std::string>{"out.tsv"});
    EXPECT_EQ(ReadWhole(path), "old\n");
    EXPECT_EXIT(
        {
            OutputFile o;
            OpenOutput(o, "test", path);
            WriteOutput(o, "half", 4);
            raise(SIGTERM);
        },
        testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(Names(dir), std::vector<std::string>{"out.tsv"});
    EXPECT_EXIT(
        {
            OutputFile o;
            OpenOutput(o, "test", dir + "/no/such/dir/out.tsv");
        },
        testing::ExitedWithCode(1), "test: .*/no/such/dir/out.tsv: cannot create: No such file or directory\n");
}

}  // namespace
