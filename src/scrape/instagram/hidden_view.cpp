/*
 * Takes one window from creation to destruction and turns an event sent by its page into a status
 * and a body. fetch_via_hidden_view registers a listener, then creates the window, then sleeps on
 * a slot that the listener fills; the page-load callback starts the script that sends the event.
 * read_ig_result holds the payload checks and touches no shared state. A process-wide mutex spans
 * the label, listener, window and wait, and a lease undoes them on return.
 */
#include "scrape/instagram/hidden_view.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>

#include "config/permissions.h"
#include "scrape/client/url_encode.h"
#include "scrape/instagram/scripts.h"
#include "scrape/log.h"

namespace rh::scrape::instagram {
namespace {

// Held from before a window's label is drawn until that window is gone.
std::mutex hidden_view_lock;
// Atomic because hidden_view_windows_drawn reads it without taking the lock. A number is used up
// even when the address is refused before a window is created.
std::atomic<std::uint64_t> hidden_view_counter{0};

constexpr int kWidth = 390;
constexpr int kHeight = 844;
// How often the wait looks whether the window still exists (it is gone at once when the
// platform could not build it).
constexpr auto kWindowCheck = std::chrono::milliseconds(200);
// One day, 86,400,000 ms, which still fits a 32-bit long.
constexpr long kMaxWaitMs = 24L * 60 * 60 * 1000;

// Where the first answer for one window lands. Shared with the listener, which may still
// run for a moment after the wait has ended.
struct AnswerSlot {
  // Guards answer, which the listener sets once and the waiting thread reads.
  std::mutex mu;
  std::condition_variable cv;
  std::optional<HiddenViewResult> answer;
};

const char* flag(bool b) {
  return b ? "true" : "false";
}

// Removes the listener and destroys the window when the wait ends, whichever way.
struct WindowLease {
  shell::Shell& shell;
  std::string label;
  std::optional<shell::ListenerId> listener;
  // Set after create_window succeeds, so a failed build leaves nothing to destroy.
  bool window = false;
  // The listener goes first, then the window if it still exists. The lease is declared after the
  // process-wide lock and so is destroyed before it, which keeps the next caller out until this
  // window has been dealt with.
  ~WindowLease() {
    if (listener) shell.unlisten(*listener);
    if (window && shell.has_window(label)) (void)shell.destroy_window(label);
  }
};

}  // namespace

std::optional<HiddenViewResult> read_ig_result(const Json& payload, std::string_view user_name,
                                               std::string_view token) {
  if (!payload.is_object()) return std::nullopt;
  auto expected = payload.find("expected");
  if (expected == payload.end() || !expected->is_string() ||
      expected->get_ref<const std::string&>() != user_name)
    return std::nullopt;
  auto given = payload.find("token");
  if (given == payload.end() || !given->is_string() ||
      given->get_ref<const std::string&>() != token)
    return std::nullopt;
  HiddenViewResult result;
  // Stands unless a usable status is found below.
  result.status = -5;
  if (auto status = payload.find("status"); status != payload.end()) {
    // The unsigned case comes first because is_number_integer is true for unsigned values as well.
    // A value above the int64 maximum, such as 2^63, would not survive the cast, so it leaves -5
    // in place.
    if (status->is_number_unsigned()) {
      const auto v = status->get<std::uint64_t>();
      if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        result.status = static_cast<std::int64_t>(v);
    } else if (status->is_number_integer()) {
      result.status = status->get<std::int64_t>();
    }
  }
  if (auto body = payload.find("body"); body != payload.end() && body->is_string())
    result.body = body->get<std::string>();
  return result;
}

bool is_instagram_page(std::string_view url, const ScrapeSettings& settings) {
  const std::string origin = shell::url_origin(url);
  // Two addresses without an origin would compare equal, hence the test for empty.
  return !origin.empty() && origin == shell::url_origin(settings.instagram_web);
}

std::uint64_t hidden_view_windows_drawn() {
  return hidden_view_counter.load();
}

Result<HiddenViewResult> fetch_via_hidden_view(shell::Shell& shell, const ScrapeSettings& settings,
                                               std::string_view user_name) {
  // Answered before the lock, so such a shell does not queue behind another caller's window.
  if (!shell.has_web_engine()) return err("window build failed: this shell has no web engine");
  const std::string address = settings.instagram_web + "/" + encode_path_segment(user_name) + "/";
  const std::string name(user_name);
  // A zero or negative setting becomes 1 ms.
  const long wait_ms = std::clamp(settings.hidden_view_wait_ms, 1L, kMaxWaitMs);
  // The extraction script's arguments; the token is handed to this window's page alone,
  // and only an answer carrying it is taken.
  const Json args{{"user", name}, {"token", shell::random_key()}};
  const std::string token = args["token"].get<std::string>();

  // Held until return. Time spent waiting here does not count against wait_ms, whose deadline is
  // set after the window is built.
  std::lock_guard hold(hidden_view_lock);
  const std::uint64_t n = hidden_view_counter.fetch_add(1);
  // Created before the listener and the window, so each later return, including the error ones,
  // cleans up through it.
  WindowLease lease{shell, std::string(kHiddenViewLabelPrefix) + std::to_string(n), {}, false};
  const std::string label = lease.label;

  auto slot = std::make_shared<AnswerSlot>();
  const std::size_t max_payload = settings.max_body_bytes;
  const std::string site = shell::url_origin(settings.instagram_web);
  // Registered before the window exists, so an early answer cannot be missed. The captures are
  // copies because the callback may outlive this call's locals.
  lease.listener = shell.listen_with_source(
      std::string(kResultEvent), [slot, label, name, token, max_payload, site](
                                     const Json& payload, const shell::EventSource& source) {
        // The size is logged before the checks, so refused events also show in the log; the same
        // text is what the size limit measures.
        const std::string text = to_json_text(payload);
        log_out("[RH WV] rh-ig-result event, payload bytes=" + std::to_string(text.size()));
        // Only the page of this window, on Instagram's site, may answer.
        if (source.window != label || site.empty() || shell::url_origin(source.url) != site) return;
        if (text.size() > max_payload) {
          log_err("[RH WV] rh-ig-result refused: larger than " + std::to_string(max_payload) +
                  " bytes");
          return;
        }
        auto answer = read_ig_result(payload, name, token);
        if (!answer) return;
        {
          std::lock_guard lock(slot->mu);
          if (slot->answer) return;  // the first answer wins
          slot->answer = std::move(*answer);
        }
        slot->cv.notify_all();
      });

  const std::string scheme = config::url_scheme(address);
  if ((scheme != "http" && scheme != "https") || config::url_host(address).empty())
    return err("bad url: not an http(s) address with a host: " + std::string(log_address(address)));

  // Shared by copies of the callback. exchange returns the old value, so the first finished load
  // runs the script and later loads in the same window do not.
  auto started = std::make_shared<std::atomic<bool>>(false);
  shell::WindowSpec spec;
  spec.label = label;
  spec.url = address;
  spec.title = "RavloHub";
  spec.width = kWidth;
  spec.height = kHeight;
  spec.visible = false;
  spec.user_agent = std::string(kHiddenViewUserAgent);
  spec.init_script = std::string(capture_script());
  spec.on_page_load = [started, args](shell::Shell& sh, const std::string& window,
                                      shell::PageLoad kind, const std::string& url) {
    if (kind == shell::PageLoad::Committed) return;
    const bool finished = kind == shell::PageLoad::Finished;
    log_out("[RH WV] page " + window + " finished=" + flag(finished) + " url=" + url);
    if (finished && !started->exchange(true))
      (void)sh.run_script(window, std::string(extraction_script()), args);
  };
  if (Status built = shell.create_window(std::move(spec)); !built)
    return err("window build failed: " + built.error());
  lease.window = true;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  // Declared after the lease and therefore released before it: the listener is removed without
  // this thread holding the mutex the listener locks.
  std::unique_lock lock(slot->mu);
  while (!slot->answer) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return err("timeout after " + std::to_string(wait_ms) + "ms");
    // Sleeps for the check interval or the time left, whichever is shorter: with 50 ms left it
    // waits 50 ms. The loop condition also absorbs spurious wake-ups.
    slot->cv.wait_until(lock, std::min(deadline, now + kWindowCheck));
    // The answer is tested first, so one that arrived just as the window closed is still returned.
    if (!slot->answer && !shell.has_window(label))
      return err("window build failed: the window closed before it answered");
  }
  // Moving the value out leaves the optional engaged, so a late event still finds an answer
  // present and is dropped.
  return std::move(*slot->answer);
}

}  // namespace rh::scrape::instagram
