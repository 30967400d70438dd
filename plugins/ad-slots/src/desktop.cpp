/*
 * Supplies the bodies of the AdSlots operations for the desktop. None of them reads its arguments
 * or the application handle or keeps anything between calls, so they may come in any order,
 * repeat, or name a slot that was never registered.
 */
#include "desktop.h"

namespace rh::ad_slots {

// The desktop shows no native ads: each operation accepts its arguments and succeeds.
Status AdSlots::configure(bool, const std::string&) const {
  return {};
}
Status AdSlots::subscribe(const std::shared_ptr<shell::Channel>&) const {
  return {};
}
Status AdSlots::register_slot(const std::string&, const std::optional<std::string>&,
                              const SlotDocPosition&) const {
  return {};
}
Status AdSlots::update_slot_position(const std::string&, const SlotDocPosition&) const {
  return {};
}
Status AdSlots::set_slot_visible(const std::string&, bool) const {
  return {};
}
Status AdSlots::dismiss_slot(const std::string&) const {
  return {};
}
Status AdSlots::dismiss_all() const {
  return {};
}
Status AdSlots::show_consent_form() const {
  return {};
}
Status AdSlots::set_ads_hidden(bool) const {
  return {};
}

}  // namespace rh::ad_slots
