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
};

// Opens the file or ends the run with a message naming it.
void OpenLineReader(LineReader& r, const char* path);
void CloseLineReader(LineReader& r);

// The next line, its newline included (the last line may lack one), as [*b, *e); valid until
// the next call. Returns false at the end of the file.
bool NextLine(LineReader& r, const char** b, const char** e);

#endif
