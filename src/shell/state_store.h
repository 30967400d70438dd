// The shell's managed-state store: at most one value per type, behind one lock.
#pragma once

#include <any>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace rh::shell {

class StateStore {
 public:
  // Stores `value` unless a value of its type is already there. True when stored.
  template <typename T>
  bool manage(std::shared_ptr<const T> value) {
    std::lock_guard lock(mu_);
    return values_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  // The stored value of type T, or null when none was managed.
  template <typename T>
  std::shared_ptr<const T> get() const {
    std::lock_guard lock(mu_);
    auto it = values_.find(std::type_index(typeid(T)));
    if (it == values_.end()) return nullptr;
    auto* typed = std::any_cast<std::shared_ptr<const T>>(&it->second);
    return typed ? *typed : nullptr;
  }

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::type_index, std::any> values_;
};

}  // namespace rh::shell
