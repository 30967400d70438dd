// AdSlots on the desktop: holds the application handle; every operation does nothing.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/result.h"
#include "shell/channel.h"
#include "shell/shell.h"

namespace rh::ad_slots {

// The vertical place of one slot in the page, in CSS pixels.
struct SlotDocPosition {
  float document_y = 0;
  float height = 0;
};

class AdSlots {
 public:
  explicit AdSlots(std::weak_ptr<shell::Shell> app) : app_(std::move(app)) {}

  Status configure(bool use_test_ids, const std::string& default_ad_unit_id) const;
  Status subscribe(const std::shared_ptr<shell::Channel>& channel) const;
  Status register_slot(const std::string& slot_id, const std::optional<std::string>& ad_unit_id,
                       const SlotDocPosition& position) const;
  Status update_slot_position(const std::string& slot_id, const SlotDocPosition& position) const;
  Status set_slot_visible(const std::string& slot_id, bool visible) const;
  Status dismiss_slot(const std::string& slot_id) const;
  Status dismiss_all() const;
  Status show_consent_form() const;
  Status set_ads_hidden(bool hidden) const;

 private:
  std::weak_ptr<shell::Shell> app_;
};

}  // namespace rh::ad_slots
