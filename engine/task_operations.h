// What the engine's public operations do, without the guard that DownloadEngine puts around each
// of them (engine/operation_guard.h). Operations call each other through these, so that one
// operation's own steps are never mistaken for a second operation arriving in the middle of it.
#pragma once
#include <cstdint>
#include <string_view>

#include "engine/task_table.h"

namespace engine::operations {

// Starting and resuming (engine/task_start.cpp).
std::int32_t create_task(const DownloadTaskSpec& client_spec);
void start_task(std::uint8_t id);
std::int32_t resume_from_config(std::string_view target, std::uint8_t id, std::string_view address);

// Pausing, continuing and stopping (engine/task_control.cpp).
bool pause_task(std::uint8_t id);
bool continue_task(std::uint8_t id);
bool stop_task(std::uint8_t id);
bool delete_task_files(std::uint8_t id);
// Ends a pause whose workers have all left: the time so far, "下载被暂停", the resume file,
// release.
void complete_pause(std::uint8_t id);

// Reads (engine/task_control.cpp). is_task_valid reports an id outside the table.
bool is_task_valid(std::uint8_t id);
bool is_task_running(std::uint8_t id);
// Whether a task's LocatName is path + "!BT", that is, its run is past the size probe.
bool is_path_in_use(std::string_view path);
// Whether a task claims the target path: its LocatName is path + "!BT", or, for a task that is
// not free, still path itself (before its size probe). Each task's name is read once.
bool is_claimed(std::string_view path);
// Claims the run's temporary file against every other run, in this process or another. False
// when that cannot be: the reason is notified and the task released.
bool claim_temp_file(std::uint8_t id, const std::string& temp_name);

}  // namespace engine::operations
