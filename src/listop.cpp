/*
 * Cuts a text into token pointers, joins strings into a new buffer, and converts between numbers
 * and text. Tokens are not copied, so the split text must outlive the list that Split returns. The
 * lists, vectors and joined strings handed back are allocated here and belong to the caller.
 */
#include "src/listop.h"

#include <cstring>

#include "common/parseint.h"

std::list<char*>* Split(const char* toks, char* str) {
    auto* l = new std::list<char*>();
    // A null text gives an empty list, not a null pointer.
    if (str == nullptr) return l;
    char* save = nullptr;  // strtok_r: same tokens as strtok, without hidden shared state
    for (char* t = strtok_r(str, toks, &save); t != nullptr; t = strtok_r(nullptr, toks, &save))
        l->push_back(t);
    return l;
}

char* Shift(std::list<char*>* l) {
    // Calling front on an empty list is undefined, so the caller checks first.
    char* t = l->front();
    l->pop_front();
    return t;
}

template <class List, class Len, class Str>
static char* JoinImpl(const char* tok, const List* l, Len len, Str str) {
    // The total starts at 1 for the closing NUL: "a" and "bc" joined by ", " need 1 + 1 + 2 + 2 =
    // 6 bytes.
    size_t toklen = strlen(tok), total = 1;
    bool first = true;
    for (const auto& s : *l) {
        total += len(s) + (first ? 0 : toklen);
        first = false;
    }
    char* out = new char[total];
    char* w = out;
    first = true;
    for (const auto& s : *l) {
        if (!first) {
            memcpy(w, tok, toklen);
            w += toklen;
        }
        size_t n = len(s);
        memcpy(w, str(s), n);
        w += n;
        first = false;
    }
    *w = '\0';
    return out;
}

char* Join(const char* tok, const std::list<char*>* l) {
    return JoinImpl(tok, l, [](const char* s) { return strlen(s); }, [](const char* s) { return s; });
}

char* Join(const char* tok, const std::list<std::string>* l) {
    return JoinImpl(tok, l, [](const std::string& s) { return s.size(); },
                    [](const std::string& s) { return s.data(); });
}

void Chomp(char* line) {
    size_t n = strlen(line);
    if (n > 0 && line[n - 1] == '\n') line[n - 1] = '\0';
}

char* itoa(int value, char* result, int base) {
    if (base < 2 || base > 16) {
        result[0] = '\0';
        return result;
    }
    static const char digits[] = "0123456789abcdef";
    // The magnitude in unsigned arithmetic, so that the most negative int is written correctly.
    unsigned int mag = value < 0 ? 0u - (unsigned int)value : (unsigned int)value;
    // Base 2 needs the most digits, 32 for a 32-bit int.
    char tmp[33];
    int n = 0;
    // The body runs at least once, so 0 is written as "0". Digits come out lowest first and are
    // reversed below; -255 in base 16 gives its magnitude, "ff".
    do {
        tmp[n++] = digits[mag % (unsigned)base];
        mag /= (unsigned)base;
    } while (mag != 0);
    char* w = result;
    if (value < 0 && base == 10) *w++ = '-';
    while (n > 0) *w++ = tmp[--n];
    *w = '\0';
    return result;
}

std::list<int>* StringListToIntList(const std::list<char*>* l) {
    auto* out = new std::list<int>();
    for (const char* s : *l) out->push_back(ParseInt(s));
    return out;
}

std::vector<int>* StringListToIntVector(const std::list<char*>* l) {
    auto* out = new std::vector<int>();
    out->reserve(l->size());
    for (const char* s : *l) out->push_back(ParseInt(s));
    return out;
}
