// The state a page keeps for after a crash (recovery.keep): any JSON text,
// checked, kept and handed back unchanged.
#include "host/core/call_args.h"
#include "host/core/page_recovery.h"
#include "tests/fuzz/check.h"

using namespace velira;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto state = parse_call_args("recovery.keep", fuzz::as_text(data, size));
  if (!state) return 0;
  PageRecovery recovery;
  const auto kept = recovery.keep(*state);
  FUZZ_CHECK(kept.ok() == check_page_state(*state).ok());
  recovery.crashed(0);
  const auto restored = recovery.restore();
  FUZZ_CHECK(restored["recovered"] == true);
  if (kept) {
    FUZZ_CHECK(restored["state"] == *state);
  } else {
    FUZZ_CHECK(!kept.error().message.empty() && restored["state"]["tabs"].empty());
  }
  FUZZ_CHECK(recovery.restore().is_null());
  return 0;
}
