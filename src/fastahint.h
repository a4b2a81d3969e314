// Hints for a user who hands FASTA files to the table form, which reads count tables only.
#ifndef FASTAHINT_H
#define FASTAHINT_H

// True when the file at `path` (plain or gzip) begins, after white space, with '>'.
bool LooksLikeFasta(const char* path);

// After the usage text: names the first of args[0..n) that looks like FASTA, on standard
// error, with the options that read FASTA. Prints nothing when none does.
void HintFastaForm(int n, char** args);

// What a count-table message adds when the table is FASTA.
extern const char kFastaTableHint[];

#endif
