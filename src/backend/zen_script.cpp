#include "backend/zen_script.h"

namespace rh::backend {

// The fetch arrives with the backend-function client; until then the built-in script
// serves and this thread ends at once.
void fetch_zen_script() {}

}  // namespace rh::backend
