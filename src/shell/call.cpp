#include "shell/call.h"

namespace rh::shell {

Responder::~Responder() {
  if (!done_.load()) settle(Result<Json>(err("command ended without an answer")));
}

void Responder::settle(Result<Json> result) {
  bool expected = false;
  if (!done_.compare_exchange_strong(expected, true)) return;
  if (deliver_) deliver_(std::move(result));
}

}  // namespace rh::shell
