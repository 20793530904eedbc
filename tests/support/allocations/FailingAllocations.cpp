/*
 * Replaces all the global operator new and delete forms with versions that share one countdown and
 * one count of live blocks. Allocate steps the countdown while it is non-negative and throws on
 * the call that finds it at zero, after recording the failure. The nothrow forms turn that throw
 * into nullptr. Each successful block raises the live count and each non-null release lowers it.
 * FailAfter, Failed and Live read and write these same atomics.
 */
#include "FailingAllocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> g_countdown{-1};
std::atomic<bool> g_failed{false};
std::atomic<long> g_live{0};

void* Allocate(std::size_t size)
{
    long remaining = g_countdown.load();
    while (remaining >= 0) {
        // The compare-exchange loop lets concurrent allocations each take exactly one step. With
        // FailAfter(2), the third allocation finds 0, leaves -1 and throws, so the allocations
        // after it succeed.
        if (g_countdown.compare_exchange_weak(remaining, remaining - 1)) {
            if (remaining == 0) {
                g_failed = true;
                throw std::bad_alloc();
            }
            break;
        }
    }
    void* block = std::malloc(size != 0 ? size : 1);
    if (block == nullptr)
        throw std::bad_alloc();
    ++g_live;
    return block;
}

void Release(void* block)
{
    if (block == nullptr)
        return;
    --g_live;
    std::free(block);
}

}  // namespace

namespace FailingAllocations {

void FailAfter(long count)
{
    g_failed = false;
    g_countdown = count;
}

bool Failed()
{
    return g_failed;
}

long Live()
{
    return g_live;
}

}  // namespace FailingAllocations

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }
