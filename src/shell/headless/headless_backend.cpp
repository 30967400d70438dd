/*
 * Poses as a window system without a display: the main loop runs queued functions one at a time in
 * the order they came, window operations only add to a record, and tests send page messages and
 * loads through the same queue. The page helpers first make sure that the window holds a document
 * of the wanted URL, then pass the message to the Shell. One mutex guards queue, record and
 * documents, and it is released before queued functions, Shell calls and observers run, because
 * those may come back into this class.
 */
#include "shell/headless/headless_backend.h"

namespace rh::shell {

void HeadlessBackend::post_main(std::function<void()> fn) {
  std::lock_guard lock(mu_);
  queue_.push_back(std::move(fn));
  cv_.notify_all();
}

// Returns only when quit was asked for and the queue is empty, so work queued before quit still
// runs, and so does what that work queues in turn.
void HeadlessBackend::run() {
  std::unique_lock lock(mu_);
  for (;;) {
    cv_.wait(lock, [this] { return quit_ || !queue_.empty(); });
    if (queue_.empty()) return;  // quit, and nothing left to run
    auto fn = std::move(queue_.front());
    queue_.pop_front();
    // fn may call post_main, quit or record, which take the same non-recursive mutex; holding it
    // here would deadlock.
    lock.unlock();
    fn();
    lock.lock();
    if (quit_ && queue_.empty()) return;
  }
}

void HeadlessBackend::quit() {
  std::lock_guard lock(mu_);
  quit_ = true;
  cv_.notify_all();
}

Status HeadlessBackend::open_window(const WindowSpec& spec, const std::string& url) {
  {
    std::lock_guard lock(mu_);
    record_.opened.push_back(spec.label);
    record_.windows[spec.label] = spec;
    record_.loads.emplace_back(spec.label, url);
  }
  return {};
}

void HeadlessBackend::close_window(const std::string& label) {
  std::lock_guard lock(mu_);
  record_.closed.push_back(label);
  record_.windows.erase(label);
}

void HeadlessBackend::load_url(const std::string& label, const std::string& url) {
  std::lock_guard lock(mu_);
  record_.loads.emplace_back(label, url);
}

void HeadlessBackend::eval(const std::string& label, const std::string& script) {
  std::lock_guard lock(mu_);
  record_.evals.emplace_back(label, script);
}

void HeadlessBackend::run_script(const std::string& label, const std::string& body,
                                 const Json& args) {
  std::lock_guard lock(mu_);
  record_.script_runs.push_back({label, body, args});
}

void HeadlessBackend::call_page(const std::string& label, const std::string& function,
                                const Json& arg, std::uint64_t document) {
  PageCall call{label, function, arg, document};
  std::function<void(const PageCall&)> observer;
  {
    std::lock_guard lock(mu_);
    record_.page_calls.push_back(call);
    observer = observer_;
  }
  // The delivery is on record before the observer runs, so an observer that calls record() finds
  // it there.
  if (observer) observer(call);
}

Status HeadlessBackend::open_external(const std::string& url) {
  std::lock_guard lock(mu_);
  record_.opened_externally.push_back(url);
  return {};
}

void HeadlessBackend::load_document(const std::string& label, const std::string& url) {
  // The ticket comes first: on Committed the Shell keeps only keys already issued for that origin,
  // so a later ticket would leave the page without a valid one.
  DocumentTicket ticket = shell_->begin_document(label, url);
  {
    std::lock_guard lock(mu_);
    documents_[label] = {url, ticket};
  }
  shell_->on_page_load(label, PageLoad::Started, url);
  shell_->on_page_load(label, PageLoad::Committed, url);
  shell_->on_page_load(label, PageLoad::Finished, url);
}

void HeadlessBackend::ensure_document(const std::string& label, const std::string& url) {
  {
    std::lock_guard lock(mu_);
    auto it = documents_.find(label);
    if (it != documents_.end() && it->second.first == url) return;
  }
  load_document(label, url);
}

std::future<std::string> HeadlessBackend::page_message(const std::string& label,
                                                       const std::string& url,
                                                       const Json& message) {
  // Shared because std::function needs a copyable closure and a promise can only be moved.
  auto promise = std::make_shared<std::promise<std::string>>();
  auto future = promise->get_future();
  post_main([this, label, url, text = to_json_text(message), promise] {
    ensure_document(label, url);
    shell_->on_page_message(label, text,
                            [promise](std::string reply) { promise->set_value(std::move(reply)); });
  });
  return future;
}

void HeadlessBackend::page_invoke(const std::string& label, const std::string& url,
                                  const std::string& cmd, const Json& args,
                                  std::function<void(std::string)> reply) {
  post_main([this, label, url, cmd, args, reply = std::move(reply)]() mutable {
    ensure_document(label, url);
    // The key is read after ensure_document, since a fresh load brings a new key.
    Json message{{"key", document_key(label)}, {"cmd", cmd}, {"args", args}};
    shell_->on_page_message(label, to_json_text(message), std::move(reply));
  });
}

// Unwraps the reply: {"ok": v} becomes a value, {"err": text} an error. Waiting for the future on
// the thread in run() would block the very loop that has to answer.
std::future<Result<Json>> HeadlessBackend::page_call(const std::string& label,
                                                     const std::string& url, const std::string& cmd,
                                                     const Json& args) {
  auto promise = std::make_shared<std::promise<Result<Json>>>();
  auto future = promise->get_future();
  page_invoke(label, url, cmd, args, [promise](std::string reply) {
    Json r = Json::parse(reply);
    if (r.contains("ok"))
      promise->set_value(Result<Json>(r["ok"]));
    else
      promise->set_value(Result<Json>(err(r["err"].get<std::string>())));
  });
  return future;
}

void HeadlessBackend::page_load(const std::string& label, const std::string& url) {
  post_main([this, label, url] { load_document(label, url); });
}

std::string HeadlessBackend::document_key(const std::string& label) const {
  std::lock_guard lock(mu_);
  auto it = documents_.find(label);
  return it == documents_.end() ? std::string() : it->second.second.key;
}

// Queues a marker and waits for it; as the queue keeps its order, what was queued earlier has run
// by then. Called from the main loop it would wait for itself.
void HeadlessBackend::sync() {
  std::promise<void> done;
  post_main([&done] { done.set_value(); });
  done.get_future().wait();
}

HeadlessBackend::Record HeadlessBackend::record() const {
  std::lock_guard lock(mu_);
  return record_;
}

void HeadlessBackend::set_page_call_observer(std::function<void(const PageCall&)> observer) {
  std::lock_guard lock(mu_);
  observer_ = std::move(observer);
}

}  // namespace rh::shell
