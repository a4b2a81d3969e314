// Working space kept at its largest size.
#ifndef GROWTO_H
#define GROWTO_H

#include <cstddef>

// Makes v hold at least n elements, never fewer than it holds: working space kept at its largest
// size is not filled again at every window whose words outnumber the last one's.
template <class V>
inline void GrowTo(V& v, size_t n) {
    if (v.size() < n) v.resize(n);
}

#endif
