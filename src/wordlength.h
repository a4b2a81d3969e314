// The longest word the suite counts and scores: a table of 4^12 counts.
#ifndef WORDLENGTH_H
#define WORDLENGTH_H

constexpr int kMaxWordLength = 12;

#endif
