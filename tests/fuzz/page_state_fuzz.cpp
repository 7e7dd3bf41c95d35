// The state a page keeps for after a crash (recovery.keep): any JSON text,
// checked, kept and handed back unchanged.
#include "host/core/call_args.h"
#include "host/core/page_recovery.h"
#include "tests/fuzz/check.h"

using namespace velira;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  const auto state = parse_call_args("recovery.keep", fuzz::as_text(data, size), error);
  if (!state) return 0;
  PageRecovery recovery;
  const auto refused = recovery.keep(*state);
  FUZZ_CHECK(refused.has_value() == check_page_state(*state).has_value());
  recovery.crashed(0);
  const auto restored = recovery.restore();
  FUZZ_CHECK(restored["recovered"] == true);
  if (!refused) {
    FUZZ_CHECK(restored["state"] == *state);
  } else {
    FUZZ_CHECK(!refused->empty() && restored["state"]["tabs"].empty());
  }
  FUZZ_CHECK(recovery.restore().is_null());
  return 0;
}
