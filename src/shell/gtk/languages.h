// The desktop's language list handed to the web views, so that the page's
// navigator.language follows the user's language settings (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG) even where the C library lacks that locale.
#pragma once

#include <string>
#include <vector>

namespace rh::shell {

// GLib's language names ("de_DE.UTF-8", "de_DE", "de", "C") as language tags ("de-DE",
// "de"), in order, without duplicates, the "C" and "POSIX" locales or malformed names.
std::vector<std::string> language_tags(const std::vector<std::string>& glib_names);

}  // namespace rh::shell
