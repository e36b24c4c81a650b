// The points where an unpack changes the disk: creating or finishing a temporary file, writing
// the journal, each rename of the swap phase, each clean-up. A test makes the process end dead at
// the n-th of them, as a kill or a power cut would, and can pretend that the file system knows no
// exchange. Nothing else sets them.
#pragma once

namespace platform::zip::interruption_points {

// The n-th point from now on ends the process at once with kEndedExitCode; 0 never.
void end_process_at(int point);
inline constexpr int kEndedExitCode = 77;
// Points passed since the last end_process_at.
int passed();
// Makes every exchange report that the file system does not support it.
void refuse_exchange(bool refuse);
bool exchange_refused();

// Called by the unpack at each point.
void reached();

}  // namespace platform::zip::interruption_points
