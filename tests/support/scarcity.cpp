/*
 * Replaces thread creation and the global allocation operators for the whole program, so that a
 * chosen request can be made to fail. A Scarcity sets the countdown of one resource, the
 * replacements consult it on each request, and the destructor switches it off again. The
 * countdowns are shared by all threads, so two Scarcity objects for one resource would overwrite
 * each other.
 */
#include "support/scarcity.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

namespace velarn::test {
namespace {

// Requests to grant before one fails; negative when none is to fail.
std::atomic<int>& Countdown(Resource resource) {
  static std::atomic<int> memory{-1};
  static std::atomic<int> threads{-1};
  return resource == Resource::kMemory ? memory : threads;
}

// With 2 granted, the count goes 2, 1, 0, and the third request finds 0 and is denied. That leaves
// -1, so later requests succeed again and Struck turns true.
bool Denied(Resource resource) { return Countdown(resource) >= 0 && Countdown(resource)-- == 0; }

}  // namespace

Scarcity::Scarcity(Resource resource, int granted) : resource(resource) {
  Countdown(resource) = granted;
}

Scarcity::~Scarcity() { Countdown(resource) = -1; }

bool Scarcity::Struck() const { return Countdown(resource) < 0; }

}  // namespace velarn::test

using velarn::test::Denied;
using velarn::test::Resource;

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) noexcept {
  // RTLD_NEXT finds the library's own function behind this replacement.
  static const auto next =
      reinterpret_cast<decltype(&pthread_create)>(dlsym(RTLD_NEXT, "pthread_create"));
  return Denied(Resource::kThread) ? EAGAIN : next(thread, attributes, start, argument);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // malloc may return null for zero bytes, which would look like a failure.
  return Denied(Resource::kMemory) ? nullptr : std::malloc(size == 0 ? 1 : size);
}

void* operator new(std::size_t size) {
  // Going through the nothrow form makes both kinds of request share one countdown.
  if (void* memory = operator new(size, std::nothrow)) return memory;
  throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
