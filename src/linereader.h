// Reads a text file in large blocks and hands out whole lines of any length.
#ifndef LINEREADER_H
#define LINEREADER_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

struct LineReader {
    FILE* f = nullptr;
    std::string name;
    std::vector<char> buf;
    size_t start = 0, end = 0;  // unread bytes are buf[start, end)
    bool eof = false;
    long lineno = 0;            // lines handed out so far
    // A regular file is mapped whole instead: its lines stay where they are, and need no copy.
    const char* map = nullptr;
    size_t mapSize = 0, pos = 0;  // the next line starts at map + pos
    size_t released = 0;          // pages before map + released are given back
};

// Opens the file or ends the run with a message naming it.
void OpenLineReader(LineReader& r, const char* path);
void CloseLineReader(LineReader& r);

// The next line, its newline included (the last line may lack one), as [*b, *e); valid until
// the next call, or, when LineStays, until the reader is closed or releases it. Returns false
// at the end of the file.
bool NextLine(LineReader& r, const char** b, const char** e);

// Whether the line that ends at `e` stays in place and can be parsed there: it ends with its
// newline and kRowPadding bytes of the file follow it.
bool LineStays(const LineReader& r, const char* e);

// Every line that stays and ends before `p` is done with: the memory behind them can go.
void ReleaseLinesBefore(LineReader& r, const char* p);

#endif
