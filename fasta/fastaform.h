// The FASTA form of the scorers, from the parsed options to the exit status: the weight
// table, the queries and the scan of the target.
#ifndef FASTAFORM_H
#define FASTAFORM_H

#include "src/options.h"
#include "src/windowscore.h"

int RunFastaForm(const ScorerOptions& opt, Combiner combiner);

#endif
