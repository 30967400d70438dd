// One command call from a page: its name, its named arguments, where it came from and the
// means to answer it exactly once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/json.h"
#include "common/result.h"

namespace rh::shell {

// Settles one page call. Thread-safe; the first answer wins, later ones are ignored. A
// call dropped without an answer is rejected so that the page's promise always settles.
class Responder {
 public:
  using Deliver = std::function<void(Result<Json>)>;
  explicit Responder(Deliver deliver) : deliver_(std::move(deliver)) {}
  ~Responder();
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  void resolve(Json value) { settle(Result<Json>(std::move(value))); }
  void reject(std::string error) { settle(Result<Json>(err(std::move(error)))); }
  void answer(Result<Json> result) { settle(std::move(result)); }
  bool answered() const { return done_.load(); }

 private:
  void settle(Result<Json> result);
  Deliver deliver_;
  std::atomic<bool> done_{false};
};

struct CommandCall {
  std::string name;            // for a plugin, the name after "plugin:<group>|"
  Json args;                   // the argument object as the page sent it (any JSON value)
  std::string window;          // label of the calling window
  std::string url;             // address of the calling document, as it committed
  std::uint64_t document = 0;  // id of the calling document (deliveries back name it)
  std::shared_ptr<Responder> responder;

  void resolve(Json value) const { responder->resolve(std::move(value)); }
  void reject(std::string error) const { responder->reject(std::move(error)); }
  void answer(Result<Json> result) const { responder->answer(std::move(result)); }
};

}  // namespace rh::shell
