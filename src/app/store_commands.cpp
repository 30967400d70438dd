/*
 * Connects the key-value and prefetch commands to the store functions. A body reads the arguments
 * it needs, returns the first argument error unchanged, and otherwise passes the values on with
 * the context's data-directory function and returns the store's result as its own.
 */
#include "app/commands.h"
#include "shell/args.h"
#include "store/prefetch.h"

namespace rh::app {

using shell::arg_json;
using shell::arg_text;

Result<Json> cmd_kv_get(CommandContext& ctx) {
  auto key = arg_text(ctx.call.args, "rh_kv_get", "key");
  if (!key) return err(key.error());
  return store::kv_get(ctx.data_dir, *key);
}

// The key is read before the value, so a call lacking both fails on the key, and the store is
// reached only when both are valid.
Result<Json> cmd_kv_set(CommandContext& ctx) {
  auto key = arg_text(ctx.call.args, "rh_kv_set", "key");
  if (!key) return err(key.error());
  auto value = arg_text(ctx.call.args, "rh_kv_set", "value");
  if (!value) return err(value.error());
  return store::kv_set(ctx.data_dir, *key, *value);
}

Result<Json> cmd_kv_remove(CommandContext& ctx) {
  auto key = arg_text(ctx.call.args, "rh_kv_remove", "key");
  if (!key) return err(key.error());
  return store::kv_remove(ctx.data_dir, *key);
}

Result<Json> cmd_take_prefetch(CommandContext& ctx) {
  return store::take_prefetch(ctx.data_dir);
}

Result<Json> cmd_prefetch_save_sources(CommandContext& ctx) {
  auto sources = arg_json(ctx.call.args, "rh_prefetch_save_sources", "sources");
  if (!sources) return err(sources.error());
  return store::prefetch_save_sources(ctx.data_dir, *sources);
}

}  // namespace rh::app
