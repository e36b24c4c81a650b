// A download's run: the routine every worker thread of a task runs, from preparing the task
// (worker 1) through its own segment to finishing the task (the last worker to leave).
#pragma once
#include <string>

namespace engine {

// Thread entry for "task id,worker number". Worker 1 probes the size, makes the temporary file
// and plans the segments when the task needs it, then starts workers 2..n once its own request
// was accepted. The last worker to leave saves the resume file (pause, error) or puts the
// finished file in place, reports the outcome and releases the task.
void DownloadWorker(std::string argument);

}  // namespace engine
