#pragma once

#include <cstddef>
#include <functional>

#include "common/result.h"

namespace rh {

inline constexpr std::size_t kWorkerStackBytes = 2 * 1024 * 1024;

// Starts `fn` on a new detached thread with the given stack size. Fails with the thread
// library's text when the thread cannot be created.
Status spawn_detached(std::function<void()> fn, std::size_t stack_bytes = kWorkerStackBytes);

// Runs `fn` on a new thread with the given stack size and waits for it.
Status run_on_thread_with_stack(const std::function<void()>& fn, std::size_t stack_bytes);

}  // namespace rh
