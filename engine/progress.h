// The once-a-second progress report: sizes, speed and percent of each downloading task, the total
// speed of all tasks with running workers, and the autosave of the resume file at every third
// whole percent.
#pragma once

namespace engine {

// The timer "内部_进度通知" that drives ProgressTick: the engine's own tick (engine/clock.h), not
// a timer of the client's window.
inline constexpr int kProgressIntervalMs = 1000;

void start_progress_timer();
// False when it was not running.
bool stop_progress_timer();

// Notifies every task that is downloading, or failed while some of its workers still run.
void ProgressTick();

// One progress report for the task. Speeds are KB/s averaged since StartTime; where no time has
// passed yet, or the file size is still 0, the report says 0 instead of dividing by zero.
void NotifyProgress(int id);

// The autosave of the task's resume file, as a report at every third whole percent makes it;
// nothing once the run has ended (see close_autosave).
void autosave_progress(int id);

// x rounded to two decimals, halves away from zero.
double round_to_cents(double x);

}  // namespace engine
