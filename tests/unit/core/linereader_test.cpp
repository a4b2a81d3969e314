/*
 * Writes temporary files and checks that LineReader cuts them into the same lines however the
 * bytes arrive: mapped from a plain file, unpacked from gzip or read from a pipe. ReadLines drives
 * the reader through open, next and close, and its result is held against Cut, a plain in-memory
 * splitter. The death tests give over-long, truncated, corrupt or absent input and expect the
 * process to exit with status 1 and a message naming the path. Each test removes the files it
 * made.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "src/linereader.h"
#include "src/rowparse.h"

namespace {

std::string TempPath() {
    char name[] = "/tmp/linereader_test_XXXXXX";
    // mkstemp writes the chosen name over the X's, so the name has to be a writable array. It also
    // creates the file, which stays behind empty after the close.
    close(mkstemp(name));
    return name;
}

std::string WritePlain(const std::string& text) {
    const std::string path = TempPath();
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    return path;
}

// gzip-compressed, in two members when `split` lies inside the text.
std::string WriteGzip(const std::string& text, size_t split = std::string::npos) {
    const std::string path = TempPath();
    FILE* f = fopen(path.c_str(), "wb");
    // With split at npos the first part is the whole text and the second is empty and skipped,
    // giving one gzip member. Otherwise each part becomes a member of its own, one after the
    // other.
    for (const std::string& part : {text.substr(0, split), split < text.size() ? text.substr(split) : std::string()}) {
        if (part.empty()) continue;
        // The extra 32 bytes leave room for gzip's header and trailer, which are longer than the
        // zlib ones compressBound allows for. The single deflate call below must reach the stream
        // end without a second buffer.
        uLongf size = compressBound(part.size()) + 32;
        std::vector<Bytef> out(size);
        z_stream z{};
        // Adding 16 to the 15 window bits makes zlib write a gzip wrapper instead of its own.
        deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
        z.next_in = (Bytef*)part.data();
        z.avail_in = (uInt)part.size();
        z.next_out = out.data();
        z.avail_out = (uInt)out.size();
        EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        fwrite(out.data(), 1, z.total_out, f);
        deflateEnd(&z);
    }
    fclose(f);
    return path;
}

// Every line the reader hands out, as text, and whether each came copied.
std::vector<std::string> ReadLines(const std::string& path, bool* mapped, bool* copied) {
    LineReader r;
    OpenLineReader(r, path.c_str());
    *mapped = r.map != nullptr;
    *copied = false;
    std::vector<std::string> lines;
    std::vector<char> copies;
    TableLine line;
    while (NextLine(r, copies, &line)) {
        // The reader has already counted the line it just returned, while lines does not hold it
        // yet, hence the + 1.
        EXPECT_EQ(r.lineno, (long)lines.size() + 1);
        // The text is taken before copies is cleared below, since a copied line may lie in that
        // buffer.
        lines.emplace_back(line.b, line.e);
        // The line ends at its newline or at a NUL.
        EXPECT_TRUE(line.e[-1] == '\n' || *line.e == '\0');
        *copied = *copied || line.copied;
        copies.clear();
    }
    CloseLineReader(r);
    return lines;
}

// The expected cut: each line keeps its newline, and a rest without one is a line too. "a\nb"
// gives "a\n" and "b"; empty text gives no lines.
std::vector<std::string> Cut(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        size_t end = nl == std::string::npos ? text.size() : nl + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

// Lines short and long, some longer than a read block (4 MB), the last one without its
// newline: cut alike from the mapped file, from gzip (one member or two) and from a pipe.
TEST(LineReader, PlainGzipAndPipeCutTheSameLines) {
    std::mt19937 rnd(3);
    std::string text;
    for (int i = 0; i < 400; ++i) {
        size_t n = rnd() % 3000;
        // Five of the 400 lines (i = 5, 102, 199, 296 and 393) get 5 MiB each, so they cannot fit
        // in one read block.
        if (i % 97 == 5) n = (size_t)5 << 20;
        std::string line(n, 'x');
        for (size_t j = 0; j < n; j += 1 + rnd() % 50) line[j] = "0123456789\t "[rnd() % 12];
        text += line + "\n";
    }
    text += "a\tb\t3\t4";
    const std::vector<std::string> want = Cut(text);

    bool mapped, copied;
    const std::string plain = WritePlain(text);
    EXPECT_EQ(ReadLines(plain, &mapped, &copied), want);
    EXPECT_TRUE(mapped);
    EXPECT_FALSE(copied);
    // The second split is chosen by length alone, so it need not fall on a line end and a line may
    // run from one gzip member into the next.
    for (size_t split : {std::string::npos, text.size() / 3}) {
        const std::string gz = WriteGzip(text, split);
        EXPECT_EQ(ReadLines(gz, &mapped, &copied), want);
        EXPECT_FALSE(mapped);
        EXPECT_TRUE(copied);
        remove(gz.c_str());
    }
    const std::string fifo = TempPath();
    // TempPath leaves a regular file at this name, and mkfifo fails on a path that exists.
    remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a fifo to write waits for a reader, and writes block once the pipe is full, so the
    // writer has to run beside ReadLines. It borrows text and fifo by reference and is joined
    // before either goes away.
    std::thread writer([&] {
        FILE* f = fopen(fifo.c_str(), "wb");
        for (size_t at = 0; at < text.size(); at += 65536)
            fwrite(text.data() + at, 1, std::min<size_t>(65536, text.size() - at), f);
        fclose(f);
    });
    EXPECT_EQ(ReadLines(fifo, &mapped, &copied), want);
    writer.join();
    EXPECT_FALSE(mapped);
    remove(fifo.c_str());
    remove(plain.c_str());
}

// A mapped last line without its newline is parsed in place: zeros follow the file.
TEST(LineReader, MappedLastLineEndsInZeros) {
    const std::string path = WritePlain("a\tb\t300\t1\t2\na\tb\t300\t7\t8");
    LineReader r;
    OpenLineReader(r, path.c_str());
    std::vector<char> copies;
    TableLine line;
    ASSERT_TRUE(NextLine(r, copies, &line));
    // The second call moves line on to the row without a newline, which the checks below are
    // about.
    ASSERT_TRUE(NextLine(r, copies, &line));
    EXPECT_FALSE(line.copied);
    int counts[2], len = 0;
    // The row's two counts are 7 and 8. Reading exactly 8 shows that the number stops at the zero
    // byte after the file's last character.
    EXPECT_EQ(ParseRow(line.b, counts, 2, &len), 2);
    EXPECT_EQ(counts[1], 8);
    EXPECT_FALSE(NextLine(r, copies, &line));
    CloseLineReader(r);
    remove(path.c_str());
}

// Sparse files: a line of exactly kMaxLineBytes before its newline is read, one byte more is
// refused with the line's number, mapped or through a pipe.
TEST(LineReaderDeathTest, LinesBeyondTheBoundAreRefused) {
    auto sparse = [](size_t zeros, bool newline) {
        const std::string path = WritePlain("a\tb\t3\t1\n");
        // The first line takes 8 bytes, so the file grows to that line plus the wanted number of
        // zero bytes. The second line is then all zeros, and as a hole it needs hardly any disk
        // space.
        EXPECT_EQ(truncate(path.c_str(), (off_t)(8 + zeros)), 0);
        if (newline) {
            FILE* f = fopen(path.c_str(), "ab");
            fputc('\n', f);
            fclose(f);
        }
        return path;
    };
    auto readAll = [](const std::string& path) {
        LineReader r;
        OpenLineReader(r, path.c_str());
        std::vector<char> copies;
        TableLine line;
        long n = 0;
        while (NextLine(r, copies, &line)) {
            ++n;
            copies.clear();
        }
        // Status 3 marks a wrong line count and stays apart from the 1 expected of a refusal.
        exit(n == 2 ? 0 : 3);
    };
    const std::string fits = sparse(kMaxLineBytes, true);
    const std::string over = sparse(kMaxLineBytes + 1, true);
    // Without a final newline the bound has to hold for a line that ends with the file.
    const std::string endless = sparse(kMaxLineBytes + 1, false);
    EXPECT_EXIT(readAll(fits), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(readAll(over), testing::ExitedWithCode(1), ":2: line too long\n");
    EXPECT_EXIT(readAll(endless), testing::ExitedWithCode(1), ":2: line too long\n");
    EXPECT_EXIT(readAll("/dev/zero"), testing::ExitedWithCode(1), "/dev/zero:1: line too long\n");
    remove(fits.c_str());
    remove(over.c_str());
    remove(endless.c_str());
}

TEST(LineReaderDeathTest, BrokenGzipIsNamed) {
    const std::string text = "a\tb\t3\t1\n" + std::string(100000, '7') + "\n";
    const std::string gz = WriteGzip(text);
    std::string bytes;
    {
        FILE* f = fopen(gz.c_str(), "rb");
        int c;
        while ((c = fgetc(f)) != EOF) bytes.push_back((char)c);
        fclose(f);
    }
    // The first half keeps the gzip header but loses the end of the stream and the trailer.
    const std::string cut = WritePlain(bytes.substr(0, bytes.size() / 2));
    std::string bad = bytes;
    // Two neighbouring bytes in the middle are changed while the length stays the same, so this
    // case differs from the truncated one.
    bad[bytes.size() / 2] ^= 0x55;
    bad[bytes.size() / 2 + 1] ^= 0x55;
    const std::string corrupt = WritePlain(bad);
    auto readAll = [](const std::string& path) {
        LineReader r;
        OpenLineReader(r, path.c_str());
        std::vector<char> copies;
        TableLine line;
        while (NextLine(r, copies, &line)) copies.clear();
        // Reading to the end without complaint exits with 0, which fails the expectations of
        // status 1 below.
        exit(0);
    };
    EXPECT_EXIT(readAll(cut), testing::ExitedWithCode(1), ": compressed input ends too early\n");
    EXPECT_EXIT(readAll(corrupt), testing::ExitedWithCode(1), ": corrupt compressed input \\(");
    EXPECT_EXIT(readAll("/nonexistent/t"), testing::ExitedWithCode(1), "/nonexistent/t: cannot open: ");
    remove(gz.c_str());
    remove(cut.c_str());
    remove(corrupt.c_str());
}

}  // namespace
