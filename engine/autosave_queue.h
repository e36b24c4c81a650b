// Autosaves are made off the tick's thread. A save flushes the temporary file's data before it
// writes the resume file (so the file never claims bytes that are not on the disk), and that
// flush can take a good part of a second: the tick, which runs on the UI thread, must not wait
// for it. The tick still decides when a save is due; one saver thread makes the saves in turn,
// with at most one waiting per task (a save reads the progress when it is made, so a later
// request adds nothing to one that has not begun).
#pragma once

namespace engine {

// The task's autosave, made soon on the saver thread (autosave_progress).
void queue_autosave(int id);

// Returns once every save asked for so far has been made or skipped: before task records are
// freed.
void drain_autosaves();

}  // namespace engine
