/*
 * Compiles the two page scripts into the program as string constants; the accessors return views
 * of static data that stay valid throughout the run.
 */
#include "scrape/instagram/scripts.h"

namespace rh::scrape::instagram {
namespace {

constexpr std::string_view kCapture =
#include "scrape/instagram/ig_hook_desktop_js.inc"
    ;
constexpr std::string_view kExtraction =
#include "scrape/instagram/ig_extract_desktop_js.inc"
    ;

}  // namespace

std::string_view capture_script() {
  return kCapture;
}

std::string_view extraction_script() {
  return kExtraction;
}

}  // namespace rh::scrape::instagram
