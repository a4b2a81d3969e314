// Token lists: the tokens of a split text, pointing into the text that was split.
#ifndef LISTOP_H
#define LISTOP_H

#include <list>
#include <string>
#include <vector>

// Splits `str` in place at any of the separator characters in `toks`, as strtok does: runs of
// separators collapse and separators at either end yield nothing. The caller owns the list.
std::list<char*>* Split(const char* toks, char* str);

// Removes the first token of a non-empty list and returns it.
char* Shift(std::list<char*>* l);

// The strings of the list with `tok` between each two; a new heap string (delete[]).
char* Join(const char* tok, const std::list<char*>* l);
char* Join(const char* tok, const std::list<std::string>* l);

// Overwrites one trailing newline with a NUL.
void Chomp(char* line);

// Writes `value` in `base` (2..16, lower-case digits) into `result` (33 bytes); a minus sign
// only in base 10. Any other base gives the empty string.
char* itoa(int value, char* result, int base);

// Each token read as a numeric table field.
std::list<int>* StringListToIntList(const std::list<char*>* l);
std::vector<int>* StringListToIntVector(const std::list<char*>* l);

#endif
