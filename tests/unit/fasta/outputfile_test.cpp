#include "common/outputfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <unistd.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/fatal.h"
#include "common/messages.h"
#include "common/outofmemory.h"
#include "common/outputpath.h"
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
    EXPECT_EQ(FatalMessage("wordcount", "", 7, "bad"), "wordcount: bad");
    // An empty argument that names a file still shows as a file.
    EXPECT_EQ(FatalMessageNamingFile("regionmerge", "", 0, "bad"), "regionmerge: : bad");
    EXPECT_EQ(FatalMessageNamingFile("regionmerge", "", 3, "bad"), "regionmerge: :3: bad");
    EXPECT_EQ(FatalMessageNamingFile("regionmerge", "a", 3, "bad"), "regionmerge: a:3: bad");
}

TEST(OutputFile, AppearsWholeAtCommit) {
    std::string dir = ScratchDir();
    std::string path = dir + "/out.tsv";
    WriteFile(path, "old\n");
    OutputFile o;
    OpenOutput(o, "test", path);
    EXPECT_EQ(o.tempPath.rfind(path + ".tmp.", 0), 0u) << o.tempPath;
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

// The non-fatal forms report what failed and leave no temporary file behind.
TEST(OutputFile, DiscardAndFailuresLeaveTheOldFile) {
    std::string dir = ScratchDir();
    std::string path = dir + "/out";
    WriteFile(path, "old\n");
    OutputFile f;
    ASSERT_TRUE(TryCreateOutput(f, path));
    std::fputs("half", f.f);
    DiscardOutput(f);
    EXPECT_EQ(Names(dir), std::vector<std::string>{"out"});

    OutputFile g;  // renaming onto a directory fails
    ASSERT_TRUE(TryCreateOutput(g, dir + "/taken"));
    ASSERT_EQ(mkdir((dir + "/taken").c_str(), 0755), 0);
    WriteFile(dir + "/taken/inside", "x");
    std::fputs("new\n", g.f);
    EXPECT_FALSE(TryCommitOutput(g));
    EXPECT_NE(g.error, 0);
    EXPECT_EQ(g.failure, "cannot rename the finished file: " + std::string(std::strerror(g.error)));

    OutputFile h;
    EXPECT_FALSE(TryCreateOutput(h, dir + "/missing_dir/out"));
    EXPECT_EQ(h.error, ENOENT);
    EXPECT_EQ(h.failure, "cannot create: No such file or directory");

    EXPECT_EQ(ReadWhole(path), "old\n");
    std::vector<std::string> names = Names(dir);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"out", "taken"}));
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
    // SIGPIPE: a region tool whose console is a closed pipe; SIGXFSZ: a file size limit;
    // SIGABRT: an abort(); the others: limits, timers and batch systems.
    for (int sig : {SIGTERM, SIGPIPE, SIGXFSZ, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2, SIGABRT,
                    SIGVTALRM, SIGPROF, SIGIO, SIGSYS, SIGPWR, SIGRTMIN, SIGRTMAX}) {
        EXPECT_EXIT(
            {
                OutputFile o;
                OpenOutput(o, "test", path);
                WriteOutput(o, "half", 4);
                OutputFile fresh;
                if (TryCreateOutput(fresh, dir + "/new.tsv")) std::fputs("half", fresh.f);
                raise(sig);
            },
            testing::KilledBySignal(sig), "")
            << sig;
        EXPECT_EQ(Names(dir), std::vector<std::string>{"out.tsv"}) << sig;
    }
    EXPECT_EXIT(
        {
            OutputFile o;
            OpenOutput(o, "test", dir + "/no/such/dir/out.tsv");
        },
        testing::ExitedWithCode(1), "test: .*/no/such/dir/out.tsv: cannot create: No such file or directory\n");
}

// Memory running out in operator new: one message, status 1, the temporary files removed.
TEST(OutputFileDeathTest, OutOfMemoryLeavesNoTrace) {
    std::string dir = ScratchDir();
    std::string path = dir + "/out.tsv";
    WriteFile(path, "old\n");
    EXPECT_EXIT(
        {
            SetProgramName("memtest");
            ExitWhenOutOfMemory(STDERR_FILENO);
            OutputFile o;
            OpenOutput(o, "memtest", path);
            WriteOutput(o, "half", 4);
            // What operator new does when no memory is left.
            std::new_handler handler = std::get_new_handler();
            if (handler) handler();
            std::exit(3);
        },
        testing::ExitedWithCode(1), "^memtest: out of memory\n$");
    EXPECT_EQ(Names(dir), std::vector<std::string>{"out.tsv"});
    EXPECT_EQ(ReadWhole(path), "old\n");
}

// Outputs held to the inputs: a table of names in a scratch folder with a file, a symbolic
// link and a hard link to it, and a link to a name not there yet.
TEST(OutputFile, OutputThatIsAnInput) {
    const std::string d = ScratchDir();
    WriteFile(d + "/in.fa", ">a\nACGT\n");
    WriteFile(d + "/other.fa", ">b\nACGT\n");
    ASSERT_EQ(symlink("in.fa", (d + "/soft.fa").c_str()), 0);
    ASSERT_EQ(link((d + "/in.fa").c_str(), (d + "/hard.fa").c_str()), 0);
    ASSERT_EQ(symlink("later.fa", (d + "/dangling").c_str()), 0);
    ASSERT_EQ(mkdir((d + "/sub").c_str(), 0777), 0);
    const struct {
        std::string output;
        std::vector<std::string> inputs;
        bool refused;
    } cases[] = {
        {d + "/in.fa", {d + "/in.fa"}, true},
        {d + "/./in.fa", {d + "/in.fa"}, true},
        {d + "/sub/../in.fa", {d + "/other.fa", d + "/in.fa"}, true},
        {d + "/soft.fa", {d + "/in.fa"}, true},
        {d + "/in.fa", {d + "/soft.fa"}, true},
        {d + "/hard.fa", {d + "/in.fa"}, true},
        {d + "/later.fa", {d + "/later.fa"}, true},  // by name, though not there
        {d + "/in.fa", {d + "/other.fa"}, false},
        {d + "/later.fa", {d + "/in.fa"}, false},
        {d + "/dangling", {d + "/in.fa"}, false},
        {"-", {"-", d + "/in.fa"}, false},
        {"/dev/null", {d + "/in.fa"}, false},
        {"/dev/null", {"/dev/null"}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutputIsAnInput(c.output, c.inputs), c.refused) << c.output;
    // Standard input that is the output's file.
    FILE* in = freopen((d + "/in.fa").c_str(), "rb", stdin);
    ASSERT_NE(in, nullptr);
    EXPECT_TRUE(OutputIsAnInput(d + "/hard.fa", {"-"}));
    EXPECT_FALSE(OutputIsAnInput(d + "/other.fa", {"-"}));
    ASSERT_NE(freopen("/dev/null", "rb", stdin), nullptr);

    const struct {
        std::string a, b;
        bool same;
    } pairs[] = {
        {d + "/x.bg", d + "/x.bg", true},
        {d + "/x.bg", d + "/sub/../x.bg", true},  // neither there yet: the same place
        {d + "/in.fa", d + "/soft.fa", true},
        {d + "/in.fa", d + "/hard.fa", true},
        {"-", "-", true},
        {d + "/x.bg", d + "/x.svg", false},
        {d + "/dangling", d + "/later.fa", true},  // the link is followed to the file it will make
        {"-", d + "/x.bg", false},
        {"/dev/null", "/dev/null", false},
    };
    for (const auto& p : pairs) EXPECT_EQ(SameOutputFile(p.a, p.b), p.same) << p.a << " " << p.b;
}

TEST(OutputPath, StreamsAndLinks) {
    const struct {
        const char* path;
        int fd;
    } streams[] = {{"-", 1},           {"/dev/stdout", 1},    {"/dev/stderr", 2},  {"/dev/fd/7", 7},
                   {"/proc/self/fd/12", 12}, {"/dev/fd/", -1}, {"/dev/fd/1x", -1}, {"./-", -1},
                   {"/dev/stdin", -1}, {"stdout", -1}};
    for (const auto& c : streams) EXPECT_EQ(StandardStreamOf(c.path), c.fd) << c.path;
    EXPECT_EQ(StandardStreamOf("/proc/" + std::to_string(getpid()) + "/fd/3"), 3);

    const std::string d = ScratchDir();
    ASSERT_EQ(mkdir((d + "/there").c_str(), 0777), 0);
    WriteFile(d + "/there/file", "x");
    ASSERT_EQ(symlink("there/file", (d + "/one").c_str()), 0);       // relative to its folder
    ASSERT_EQ(symlink("../one", (d + "/there/two").c_str()), 0);     // a chain
    ASSERT_EQ(symlink("there/later", (d + "/dangling").c_str()), 0);  // to a file not there yet
    ASSERT_EQ(symlink("loop", (d + "/loop").c_str()), 0);
    EXPECT_EQ(FollowLinks(d + "/one"), d + "/there/file");
    EXPECT_EQ(FollowLinks(d + "/there/two"), d + "/there/../there/file");
    EXPECT_EQ(FollowLinks(d + "/dangling"), d + "/there/later");
    EXPECT_EQ(FollowLinks(d + "/there/file"), d + "/there/file");
    EXPECT_EQ(FollowLinks(d + "/loop"), d + "/loop");  // fails to open later, never hangs
    OutputFile looped;
    EXPECT_FALSE(TryOpenOutput(looped, d + "/loop"));
    EXPECT_EQ(looped.error, ELOOP);

    // The temporary file of a link's output lies beside the target, and the link stays.
    OutputFile o;
    ASSERT_TRUE(TryOpenOutput(o, d + "/dangling"));
    EXPECT_EQ(o.tempPath.rfind(d + "/there/later.tmp.", 0), 0u) << o.tempPath;
    WriteOutput(o, "new", 3);
    CommitOutput(o);
    EXPECT_EQ(ReadWhole(d + "/there/later"), "new");
    struct stat st;
    ASSERT_EQ(lstat((d + "/dangling").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// Thousands of outputs, one per query, each held against every other.
TEST(OutputPlan, ManyOutputsOneClash) {
    const std::string d = ScratchDir();
    std::vector<PlannedOutput> plan;
    for (int q = 0; q < 20000; ++q) plan.push_back({d + "/q" + std::to_string(q) + ".bw", "q", true});
    RefuseClashingOutputs("test", plan, {d + "/in.fa"});  // no clash: returns
    plan.push_back({d + "/sub/../q17.bw", "the last", false});
    ASSERT_EQ(mkdir((d + "/sub").c_str(), 0777), 0);
    EXPECT_DEATH(RefuseClashingOutputs("test", plan, {}), "q17.bw: the last and q would be the same file");
}

// A signal ignored from the start (nohup, a background job) does not end the run.
TEST(OutputFileDeathTest, IgnoredSignalStaysIgnored) {
    // A fresh process, so that the clean-up is installed inside the test.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string dir = ScratchDir();
    EXPECT_EXIT(
        {
            std::signal(SIGHUP, SIG_IGN);
            OutputFile o;
            if (TryCreateOutput(o, dir + "/out.tsv")) raise(SIGHUP);
            std::exit(3);
        },
        testing::ExitedWithCode(3), "");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace

namespace {

// The null device is known by its device numbers: by its name, through a link, as a
// descriptor already open on it; another device, a file or a compressing stream is not it.
TEST(OutputFile, WritesToNullDevice) {
    const std::string d = ScratchDir();
    ASSERT_EQ(symlink("/dev/null", (d + "/sink").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", (d + "/sink.gz").c_str()), 0);
    const int null = open("/dev/null", O_WRONLY);
    ASSERT_GE(null, 0);
    ASSERT_EQ(dup2(null, 9), 9);
    const struct {
        std::string path;
        bool null;
    } cases[] = {{"/dev/null", true}, {d + "/sink", true}, {"/dev/fd/9", true},     {"/dev/zero", false},
                 {d + "/file", false}, {d + "/sink.gz", false}};
    for (const auto& c : cases) {
        OutputFile o;
        ASSERT_TRUE(TryOpenOutput(o, c.path)) << c.path << ": " << o.failure;
        EXPECT_EQ(WritesToNullDevice(o), c.null) << c.path;
        WriteOutput(o, "x", 1);
        CommitOutput(o);
    }
    close(9);
    close(null);
    EXPECT_EQ(ReadWhole(d + "/file"), "x");
}

}  // namespace
