// Output files renamed into place at success and removed on failure.
#include "regions/pendingfile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_util.h"

namespace {

// Runs body with the scratch directory as the current directory.
template <typename F>
void InDir(const ScratchDir& dir, F body) {
    // A failed assertion inside body returns from the lambda alone, so the old directory is still
    // restored afterwards.
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    body();
    ASSERT_EQ(chdir(old), 0);
}

int CountTemporaries(const ScratchDir& dir) {
    int count = 0;
    DIR* d = opendir(dir.Path().c_str());
    while (dirent* e = readdir(d))
        if (std::string(e->d_name).find(".tmp") != std::string::npos) ++count;
    closedir(d);
    return count;
}

}  // namespace

TEST(PendingFile, CommitReplacesTheOldFile) {
    ScratchDir dir;
    dir.Write("out", "old\n");
    InDir(dir, [&] {
        PendingFile f;
        ASSERT_TRUE(CreatePendingFile("out", f));
        // A search limited to position 0 is a prefix test: the temporary is named after its target
        // and sits beside it.
        EXPECT_EQ(f.tempName.rfind("out.tmp.", 0), 0u);
        std::fputs("new\n", f.stream);
        // Until the commit, readers of the target still see the old contents.
        EXPECT_EQ(dir.Read("out"), "old\n");
        EXPECT_EQ(CountTemporaries(dir), 1);
        EXPECT_TRUE(CommitPendingFile(f));
        struct stat st;
        ASSERT_EQ(stat("out", &st), 0);
        // The mask can be read only by setting it, so it is put back at once. The committed file
        // must have the mode of an ordinarily created one, for example 0644 under a mask of 022.
        const mode_t mask = umask(0);
        umask(mask);
        EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
    });
    EXPECT_EQ(dir.Read("out"), "new\n");
    EXPECT_EQ(CountTemporaries(dir), 0);
}

TEST(PendingFile, DiscardAndFailuresLeaveTheOldFile) {
    ScratchDir dir;
    dir.Write("out", "old\n");
    ASSERT_EQ(mkdir((dir.Path() + "/taken").c_str(), 0755), 0);
    dir.Write("taken/inside", "x");
    InDir(dir, [&] {
        PendingFile f;
        ASSERT_TRUE(CreatePendingFile("out", f));
        std::fputs("half", f.stream);
        DiscardPendingFile(f);
        PendingFile g;  // renaming onto a directory fails
        ASSERT_TRUE(CreatePendingFile("taken", g));
        std::fputs("new\n", g.stream);
        // A failed commit must also remove its temporary, as the count of 0 at the end requires,
        // and leave the cause in error.
        EXPECT_FALSE(CommitPendingFile(g));
        EXPECT_NE(g.error, 0);
        PendingFile h;
        EXPECT_FALSE(CreatePendingFile("missing_dir/out", h));
        EXPECT_EQ(h.error, ENOENT);
    });
    EXPECT_EQ(dir.Read("out"), "old\n");
    EXPECT_EQ(CountTemporaries(dir), 0);
}

TEST(PendingFile, ExitWithoutCommitRemovesTheTemporary) {
    ScratchDir dir;
    InDir(dir, [&] {
        // The body runs in a child process, so the parent can look at the directory afterwards.
        // std::exit does not destroy local objects, so the cleanup cannot depend on a destructor
        // of f.
        EXPECT_EXIT(
            {
                PendingFile f;
                if (CreatePendingFile("out", f)) std::fputs("half", f.stream);
                std::exit(1);
            },
            ::testing::ExitedWithCode(1), "");
        // The child must die from the signal itself, so cleaning up and then exiting normally
        // would fail here.
        EXPECT_EXIT(
            {
                PendingFile f;
                if (CreatePendingFile("out", f)) std::fputs("half", f.stream);
                std::raise(SIGTERM);
            },
            ::testing::KilledBySignal(SIGTERM), "");
    });
    EXPECT_EQ(dir.Read("out"), "<absent>");
    EXPECT_EQ(CountTemporaries(dir), 0);
}
