/*
 * Runs functions on POSIX threads with a chosen stack size, which std::thread cannot set. Both
 * public functions go through start(), which boxes the function on the heap and hands the box to
 * trampoline on the new thread.
 */
#include "common/threads.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace rh {

namespace {

void* trampoline(void* arg) {
  std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(arg));
  // An exception leaving a thread's entry function would end the process. It is logged here
  // instead, and run_on_thread_with_stack still returns success.
  try {
    (*fn)();
  } catch (...) {
    std::fputs("[RH] thread ended with an exception\n", stderr);
  }
  return nullptr;
}

Status start(std::function<void()> fn, std::size_t stack_bytes, bool detach, pthread_t* out) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  if (detach) pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  auto* boxed = new std::function<void()>(std::move(fn));
  int rc = pthread_create(out, &attr, trampoline, boxed);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // No thread took ownership of the box, so it is freed here.
    delete boxed;
    return err(std::strerror(rc));
  }
  return {};
}

}  // namespace

Status spawn_detached(std::function<void()> fn, std::size_t stack_bytes) {
  pthread_t t;
  return start(std::move(fn), stack_bytes, true, &t);
}

Status run_on_thread_with_stack(const std::function<void()>& fn, std::size_t stack_bytes) {
  pthread_t t;
  if (Status s = start(fn, stack_bytes, false, &t); !s) return s;
  pthread_join(t, nullptr);
  return {};
}

}  // namespace rh
