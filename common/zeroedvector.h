// Vectors whose fresh elements are the zeros calloc hands out: a large one comes as pages the
// system maps only when written, so a table of 4^k counts that holds a few thousand words costs
// the memory of those words' pages, not of the table.
#ifndef ZEROEDVECTOR_H
#define ZEROEDVECTOR_H

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

template <class T>
struct ZeroPageAllocator {
    using value_type = T;
    ZeroPageAllocator() = default;
    template <class U>
    ZeroPageAllocator(const ZeroPageAllocator<U>&) {}
    // As operator new: the new handler (the programs' out-of-memory message) runs on failure.
    T* allocate(size_t n) {
        for (;;) {
            if (void* p = std::calloc(n ? n : 1, sizeof(T))) return static_cast<T*>(p);
            const std::new_handler handler = std::get_new_handler();
            if (!handler) throw std::bad_alloc();
            handler();
        }
    }
    void deallocate(T* p, size_t) { std::free(p); }
    // An element made without a value keeps calloc's zero: nothing is written.
    template <class U>
    void construct(U*) noexcept {}
    template <class U, class A, class... More>
    void construct(U* p, A&& a, More&&... more) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a), std::forward<More>(more)...);
    }
    template <class U>
    bool operator==(const ZeroPageAllocator<U>&) const { return true; }
    template <class U>
    bool operator!=(const ZeroPageAllocator<U>&) const { return false; }
};

// Only a fresh vector is all zeros: grow one by ZeroVector, never by resize after a shrink.
template <class T>
using ZeroedVector = std::vector<T, ZeroPageAllocator<T>>;

// Replaces v with n zeros in memory of its own.
template <class T>
void ZeroVector(ZeroedVector<T>& v, size_t n) {
    ZeroedVector<T>(n).swap(v);
}

#endif
