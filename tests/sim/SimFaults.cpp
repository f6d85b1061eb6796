// Failure injection: the Nth call of one kind fails.
#include "Sim.h"

namespace simdesk {

// Counts each outside call under its kind and fails the one whose ordinal equals nth, once only;
// calls made inside an Internal scope are neither counted nor failed. Error 0 leaves lastError
// alone.
bool Fail(const char* kind, std::uint32_t error) {
  Desktop& d = sim();
  if (!d.faults.counting || d.internal > 0) return false;
  const int ordinal = ++d.faults.counts[kind];
  d.faults.made.emplace_back(kind, ordinal);
  if (d.faults.fired || ordinal != d.faults.nth || d.faults.kind != kind) return false;
  d.faults.fired = true;
  d.Record(std::string("!fails ") + kind + " #" + std::to_string(ordinal));
  if (error != 0) d.lastError = error;
  return true;
}

Internal::Internal() {
  ++sim().internal;
}
Internal::~Internal() {
  --sim().internal;
}

}  // namespace simdesk
