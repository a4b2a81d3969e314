// FASTA reader: plain or gzip-compressed files (common/gzipstream reads both; ISA-L inflates
// gzip files where it can, fasta/isalgzip), "-" for standard input. Records are read one at a
// time into reusable buffers with large block reads; compressed input is inflated on a thread
// of its own, a few blocks ahead of the parsing.
#ifndef FASTA_H
#define FASTA_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/gzipstream.h"

struct FastaRecord {
    std::string name;   // the header's first word: after '>' and any blanks, up to white space
    std::string seq;    // every byte of the sequence lines except white space, case kept
    uint64_t line = 0;  // line number of the header, 1-based
};

struct Inflater;  // the thread that inflates compressed input ahead of the parsing

struct FastaReader {
    const char* program = "";   // names the program in messages
    std::string shown;          // the input as named in messages: its path, or "stdin"
    GzipStream in;
    std::vector<char> buf;      // block buffer of plain input
    const char* block = nullptr;  // the block being parsed; pos..end holds bytes not yet parsed
    size_t pos = 0;
    size_t end = 0;
    uint64_t blockOffset = 0;   // input bytes taken when the block was read
    bool eof = false;
    uint64_t line = 1;          // number of the line that pos is in
    bool midLine = false;       // pos is inside a sequence line, not at the start of a line
    bool started = false;       // the first header has been looked for
    bool pending = false;       // a header has been read whose record is not yet returned
    bool inRecord = false;      // the bases of the record last started may follow
    std::string header;         // the name of that header: its first word
    size_t longestName = 0;     // a longer name is fatal (0: any length); set before the first read
    uint64_t headerLine = 0;
    std::unique_ptr<Inflater> inflater;  // compressed input only

    FastaReader();
    FastaReader(const FastaReader&) = delete;
    FastaReader& operator=(const FastaReader&) = delete;
    ~FastaReader();
};

// The longest record name of the scorers' FASTA form: what a bigWig's name index and common
// genome browsers take.
constexpr size_t kLongestTrackName = 255;

constexpr size_t kFastaBufferSize = size_t(4) << 20;

// Opens `path` ("-" is standard input) for reading. A file that cannot be opened is fatal.
// `bufferSize` (at least 1) is the block size of the reads.
void OpenFasta(FastaReader& r, const char* program, const std::string& path,
               size_t bufferSize = kFastaBufferSize);

// Reads the next record into `rec`; false at the end of the input. Fatal on a read error,
// on a sequence line before the first header and on a header without a name.
bool ReadFastaRecord(FastaReader& r, FastaRecord& rec);

// The same record by record in pieces, so that a record need not be held whole, whatever its
// line layout. StartFastaRecord reads the next header into rec.name and rec.line and empties
// rec.seq (any unread rest of the record before is passed over); false at the end of the
// input. ReadFastaBases appends the started record's next bases to `seq`, taking at most
// `most` (at least 1) bytes of its sequence lines, white space included, and possibly a part
// of a line; it returns false once the record has ended (with the last bases appended).
bool StartFastaRecord(FastaReader& r, FastaRecord& rec);
bool ReadFastaBases(FastaReader& r, std::string& seq, size_t most);

// The same without copying: sets `text` and `n` to the started record's next sequence text
// as the input holds it, line ends and other white space included (at most `most`, at least
// 1, bytes), valid until the next call on `r`; false once the record has ended (then n is 0).
bool ReadFastaText(FastaReader& r, const char*& text, size_t& n, size_t most);

// Bytes of the input file parsed so far (compressed input: compressed bytes taken, which run
// ahead of the parsing by up to a few blocks).
uint64_t FastaBytesRead(FastaReader& r);

#endif
