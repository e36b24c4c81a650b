/*
 * Keeps process-wide counters for tests; reached() counts each point and ends the process on the
 * armed one.
 */
#include "platform/zip/interruption_points.h"

#include <cstdlib>

namespace platform::zip::interruption_points {
namespace {

int end_at = 0;
int passed_points = 0;
bool refusing_exchange = false;

}  // namespace

void end_process_at(int point) {
  end_at = point;
  passed_points = 0;
}

int passed() { return passed_points; }

void refuse_exchange(bool refuse) { refusing_exchange = refuse; }

bool exchange_refused() { return refusing_exchange; }

void reached() {
  // With end_at 0 the count never matches; _Exit runs no destructors or handlers.
  if (++passed_points == end_at) std::_Exit(kEndedExitCode);
}

}  // namespace platform::zip::interruption_points
