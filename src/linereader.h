// Reads a count table and hands out whole lines up to kMaxLineBytes long. A plain regular file
// is mapped and its lines stay where they lie; gzip-compressed input (told by its first two
// bytes, whatever the name), standard input ("-") and anything else that is not a regular file
// are read in large blocks (common/gzipstream) and each line is copied once, into the caller's
// buffer.
#ifndef LINEREADER_H
#define LINEREADER_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "common/gzipstream.h"

// The longest line a table may hold, newline not counted: a row of 4^12 counts (the largest
// word length) of up to 11 digits and a sign, with its tabs, is about 200 MB; longer lines are
// refused before they fill the memory.
constexpr size_t kMaxLineBytes = size_t(256) << 20;

struct LineReader {
    std::string name;           // as messages name it: the path, or "stdin"
    int fd = -1;
    long lineno = 0;            // lines handed out so far
    // A plain regular file is mapped whole, with zero bytes behind its end.
    const char* map = nullptr;
    size_t mapSize = 0, mapSpan = 0, pos = 0;  // the next line starts at map + pos
    size_t released = 0;        // pages before map + released are given back
    // Otherwise blocks are read through the gzip stream, which passes data that is not gzip
    // through.
    GzipStream gz;
    std::vector<char> buf;
    size_t start = 0, end = 0;  // unread bytes are buf[start, end)
    bool eof = false;
    // With keepFault set, a fault of the input (a read error, a cut or corrupt stream, a line
    // too long) does not end the run: NextLine returns false with `fault` holding the message
    // (without the program's name), and the line it was reading is not handed out.
    bool keepFault = false;
    std::string fault;
};

// A line handed out: [b, e), its newline included (the last line may lack one). A line of a
// mapped file stays there (copied false); any other line has been appended to the caller's
// buffer at offset `at`, followed by one NUL (copied true; b and e hold until that buffer
// changes). Either way a NUL or the newline ends it, and the parser may read kRowPadding bytes
// past its end once the caller has padded its buffer.
struct TableLine {
    const char* b = nullptr;
    const char* e = nullptr;
    bool copied = false;
    size_t at = 0;
};

// The name messages give a table: "stdin" for "-", else the path.
std::string TableName(const char* path);

// Opens the file ("-": standard input) or ends the run with a message naming it.
void OpenLineReader(LineReader& r, const char* path);
void CloseLineReader(LineReader& r);

// The next line (see TableLine); false at the end of the input. A line longer than
// kMaxLineBytes ends the run with "FILE:LINE: line too long", a read error with its message
// (or, with keepFault, sets `fault` and returns false).
bool NextLine(LineReader& r, std::vector<char>& copies, TableLine* line);

// The next piece of the input as it comes, lines not looked for: [*data, *data + *size),
// valid until the next call; false at the end of the input. For readers of bytes rather than
// lines, which never call NextLine on the same reader. A read error ends the run as NextLine's.
bool NextBlock(LineReader& r, const char** data, size_t* size);

// Every line of the mapped file that ends before `p` is done with: its memory can go.
void ReleaseLinesBefore(LineReader& r, const char* p);

#endif
