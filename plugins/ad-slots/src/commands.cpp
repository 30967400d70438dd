/*
 * Serves the ad slot commands: find_handler maps a command name to its handler, which reads the
 * arguments from the call, runs the matching operation on the AdSlots state and answers null or an
 * error text. A handler reads its arguments in a fixed order, and the first bad one rejects the
 * call before the state is looked up. Two readers here turn JSON into 32-bit floats and slot
 * positions for those handlers.
 */
#include "commands.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include "lib.h"
#include "shell/args.h"
#include "shell/channel.h"

namespace rh::ad_slots {

using shell::arg_bool;
using shell::arg_optional_text;
using shell::arg_text;
using shell::invalid_args_error;

// Integers go straight to float, since a detour through double could round twice. For 2^60 + 2^36
// + 1 the nearest float is 2^60 + 2^37, but a double drops the final 1, leaving a tie that rounds
// down to 2^60. `n` must be a number, which read_f32 checks first.
float to_f32(const Json& n) {
  // The unsigned test comes first because is_number_integer() is also true for unsigned values,
  // and those above 2^63 - 1 do not fit an int64_t.
  if (n.is_number_unsigned()) return static_cast<float>(n.get<std::uint64_t>());
  if (n.is_number_integer()) return static_cast<float>(n.get<std::int64_t>());
  double d = n.get<double>();
  // At or past the midpoint between the largest float and the next power of two, the
  // nearest float is an infinity.
  if (std::isfinite(d) && std::fabs(d) >= 0x1.ffffffp127) return std::copysign(INFINITY, d);
  return static_cast<float>(d);
}

namespace {

// One coordinate: every JSON number, nothing else.
Result<float> read_f32(const Json& v, std::string_view command, std::string_view key) {
  if (!v.is_number())
    return err(invalid_args_error(command, key, shell::invalid_type_reason(v, "f32")));
  return to_f32(v);
}

}  // namespace

// Accepts an object such as {"documentY": 120, "height": 50} or the array [120, 50], with the Y
// first. Coordinates are not range-checked: negative ones pass, and 1e39 becomes infinity.
Result<SlotDocPosition> arg_slot_doc_position(const Json& args, std::string_view command,
                                              std::string_view key) {
  auto value = shell::arg_json(args, command, key);
  if (!value) return err(value.error());
  const Json& v = *value;
  auto fail = [&](const std::string& reason) {
    return Result<SlotDocPosition>(err(invalid_args_error(command, key, reason)));
  };
  SlotDocPosition pos;
  if (v.is_object()) {
    // Optionals tell a missing field from one that is 0.
    std::optional<float> y, h;
    // Entries in ascending byte order of their keys; the first bad value stops.
    for (auto it = v.begin(); it != v.end(); ++it) {
      // Unknown keys are skipped whatever their value, so extra fields do not fail the call.
      if (it.key() != "documentY" && it.key() != "height") continue;
      auto f = read_f32(it.value(), command, key);
      if (!f) return err(f.error());
      (it.key() == "documentY" ? y : h) = *f;
    }
    // Missing fields are judged only after the loop, so a height of the wrong type is reported
    // even when documentY is absent. With both absent, documentY is the one named.
    if (!y) return fail("missing field `documentY`");
    if (!h) return fail("missing field `height`");
    return SlotDocPosition{*y, *h};
  }
  if (v.is_array()) {
    const std::size_t n = v.size();
    if (n == 0) return fail("invalid length 0, expected struct SlotDocPosition with 2 elements");
    // Elements are read before the length is judged: ["a"] fails on the type of its first element
    // rather than on its length, and [1, "a", 3] fails on its second.
    auto y = read_f32(v[0], command, key);
    if (!y) return err(y.error());
    if (n == 1) return fail("invalid length 1, expected struct SlotDocPosition with 2 elements");
    auto h = read_f32(v[1], command, key);
    if (!h) return err(h.error());
    if (n > 2)
      return fail("invalid length " + std::to_string(n) + ", expected fewer elements in array");
    return SlotDocPosition{*y, *h};
  }
  return fail(shell::invalid_type_reason(v, "struct SlotDocPosition"));
}

namespace {

// Answers the call with the argument's error when there is one. On true the handler must return at
// once: the call has been rejected and `r` holds no value to read.
template <typename T>
bool failed(const Result<T>& r, const shell::CommandCall& call) {
  if (r.ok()) return false;
  call.reject(r.error());
  return true;
}

// The common tail of every handler: look the state up, run the (desktop) operation and
// answer null.
template <typename Op>
void finish(shell::Shell& app, const shell::CommandCall& call, Op op) {
  auto slots = ad_slots_state(app.state());
  // The handlers' lambdas capture their arguments by reference, which holds because `op` runs
  // here, before the handler returns. Keeping `op` for later would leave those references
  // dangling.
  Status s = op(*slots);
  s ? call.resolve(nullptr) : call.reject(s.error());
}

void ad_configure(shell::Shell& app, const shell::CommandCall& call) {
  auto test_ids = arg_bool(call.args, call.name, "useTestIds");
  if (failed(test_ids, call)) return;
  auto unit = arg_text(call.args, call.name, "defaultAdUnitId");
  if (failed(unit, call)) return;
  finish(app, call, [&](const AdSlots& a) { return a.configure(*test_ids, *unit); });
}

// Does not use finish(), because the channel has to be released between the operation and the
// answer.
void ad_subscribe(shell::Shell& app, const shell::CommandCall& call) {
  auto channel =
      shell::arg_channel(app, call.args, call.name, "channel", call.window, call.document);
  if (failed(channel, call)) return;
  auto slots = ad_slots_state(app.state());
  Status s = slots->subscribe(*channel);
  // Released before the answer: the page gets the channel's end notice first.
  channel->reset();
  s ? call.resolve(nullptr) : call.reject(s.error());
}

// With several bad arguments the first in the order slotId, adUnitId, docPosition is reported;
// reordering the reads changes the error a page sees.
void ad_register_slot(shell::Shell& app, const shell::CommandCall& call) {
  auto slot = arg_text(call.args, call.name, "slotId");
  if (failed(slot, call)) return;
  auto unit = arg_optional_text(call.args, call.name, "adUnitId");
  if (failed(unit, call)) return;
  auto pos = arg_slot_doc_position(call.args, call.name, "docPosition");
  if (failed(pos, call)) return;
  finish(app, call, [&](const AdSlots& a) { return a.register_slot(*slot, *unit, *pos); });
}

// Takes a full position, so a page that only moves a slot must still send its height; the reader
// refuses a partial one.
void ad_update_slot_position(shell::Shell& app, const shell::CommandCall& call) {
  auto slot = arg_text(call.args, call.name, "slotId");
  if (failed(slot, call)) return;
  auto pos = arg_slot_doc_position(call.args, call.name, "docPosition");
  if (failed(pos, call)) return;
  finish(app, call, [&](const AdSlots& a) { return a.update_slot_position(*slot, *pos); });
}

void ad_set_slot_visible(shell::Shell& app, const shell::CommandCall& call) {
  auto slot = arg_text(call.args, call.name, "slotId");
  if (failed(slot, call)) return;
  auto visible = arg_bool(call.args, call.name, "visible");
  if (failed(visible, call)) return;
  finish(app, call, [&](const AdSlots& a) { return a.set_slot_visible(*slot, *visible); });
}

void ad_dismiss_slot(shell::Shell& app, const shell::CommandCall& call) {
  auto slot = arg_text(call.args, call.name, "slotId");
  if (failed(slot, call)) return;
  finish(app, call, [&](const AdSlots& a) { return a.dismiss_slot(*slot); });
}

// Reads no arguments, so whatever the page sends along is ignored.
void ad_dismiss_all(shell::Shell& app, const shell::CommandCall& call) {
  finish(app, call, [](const AdSlots& a) { return a.dismiss_all(); });
}

void ad_show_consent_form(shell::Shell& app, const shell::CommandCall& call) {
  finish(app, call, [](const AdSlots& a) { return a.show_consent_form(); });
}

void ad_set_ads_hidden(shell::Shell& app, const shell::CommandCall& call) {
  auto hidden = arg_bool(call.args, call.name, "hidden");
  if (failed(hidden, call)) return;
  finish(app, call, [&](const AdSlots& a) { return a.set_ads_hidden(*hidden); });
}

struct Entry {
  std::string_view name;
  Handler handler;
};

// A new command needs an entry here, or find_handler does not know it.
constexpr Entry kHandlers[] = {
    {"ad_configure", ad_configure},
    {"ad_subscribe", ad_subscribe},
    {"ad_register_slot", ad_register_slot},
    {"ad_update_slot_position", ad_update_slot_position},
    {"ad_set_slot_visible", ad_set_slot_visible},
    {"ad_dismiss_slot", ad_dismiss_slot},
    {"ad_dismiss_all", ad_dismiss_all},
    {"ad_show_consent_form", ad_show_consent_form},
    {"ad_set_ads_hidden", ad_set_ads_hidden},
};

}  // namespace

// Names must match whole and in the same case. Null means an unknown command, so callers must test
// the result before calling it.
Handler find_handler(std::string_view name) {
  for (const Entry& e : kHandlers)
    if (e.name == name) return e.handler;
  return nullptr;
}

}  // namespace rh::ad_slots
