/*
 * Peeks at the start of a file to tell FASTA from a count table, and words the hints for a user
 * who mixed them up. The result only affects messages.
 */
#include "src/fastahint.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include <zlib.h>

#include "common/messages.h"

const char kFastaTableHint[] =
    " (this looks like FASTA; the table form reads count tables, --query and --target read FASTA)";

bool LooksLikeFasta(const char* path) {
    if (path == nullptr || std::strcmp(path, "-") == 0) return false;  // never read stdin twice
    gzFile f = gzopen(path, "rb");
    if (f == nullptr) return false;
    char head[256];
    const int n = gzread(f, head, sizeof head);
    gzclose(f);
    // A failed read gives n = -1 and skips the loop. A head of "\n >s" gives true, and 256 bytes
    // of white space give false.
    for (int i = 0; i < n; ++i)
        if (!std::isspace(static_cast<unsigned char>(head[i]))) return head[i] == '>';
    return false;
}

void HintFastaForm(int n, char** args) {
    for (int i = 0; i < n; ++i) {
        if (!LooksLikeFasta(args[i])) continue;
        fprintf(stderr,
                "%s: %s looks like FASTA; the positional form reads count tables: "
                "to scan FASTA give --query QUERY.fa --target TARGET.fa (see --help)\n",
                ProgramName(), args[i]);
        return;
    }
}
