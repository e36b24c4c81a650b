// One worker's ranged request: its connection, the exact header block, and the check that the
// answer is the range that was asked for.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/worker_context.h"
#include "platform/inet/inet.h"

namespace engine {

inline constexpr std::string_view kWorkerAgent =
    "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1; Trident/4.0; 360SE)";

// Tests shorten the time a silent server is waited for; the defaults otherwise.
void set_range_timeouts(const platform::inet::Timeouts& timeouts);

// Makes the worker's connection for the task's Url (referrer DownUrl, a fresh copy asked for).
// False, with State 98 and the reason reported, when the address names no host.
bool OpenRangeConnection(WorkerContext& worker);
// The same for a range taken over in the end game: its request goes out on the connection the
// worker's last take-over left open, where there is one.
bool open_take_over_connection(WorkerContext& worker);

// Whether a request asks the server to close the connection after its answer. A worker's first
// request does, as it always has; a take-over's asks to keep it for the worker's next one.
enum class AfterAnswer { Close, KeepOpen };

// The header block of a request for the bytes from start to end: fixed lines ("Connection:
// Close" left out to keep the connection open), "Accept-Encoding: identity" unless ExtraHeaders
// has an Accept-Encoding line, the task's ExtraHeaders as they are, If-Range when a validator is
// known, then the Range line.
std::string range_header_block(std::string_view extra_headers, std::string_view if_range,
                               std::int32_t start, std::int32_t end,
                               AfterAnswer after = AfterAnswer::Close);

// What If-Range carries: the ETag unless it is weak (a weak tag never matches there, so every
// answer would be the whole file), else Last-Modified; "" when neither is known.
std::string if_range_validator(std::string_view etag, std::string_view last_modified);

// Sends the request for this worker's bytes from start to its segment's End. False, with State
// 98 and the reason reported, when the send fails or the answer is not exactly that range.
bool SendRangeRequest(WorkerContext& worker, std::int32_t start);
// The same for the bytes from start to end of a range taken over in the end game, keeping the
// connection open for the next.
bool send_range_request(WorkerContext& worker, std::int32_t start, std::int32_t end);

enum class RangeAnswer { Accepted, Refused, RemoteChanged };
// Accepted only for 206 with "Content-Range: bytes start-end/file_size", no content coding but
// identity and no Content-Length other than the range's. A 200 to a request that carried
// If-Range, or a total other than file_size, means the file changed on the server.
RangeAnswer check_range_answer(int status_code, std::string_view headers, std::int32_t start,
                               std::int32_t end, std::int32_t file_size, bool sent_if_range);

// The value of the first header line called name (any letter case), trimmed; "" when none.
std::string header_value(std::string_view headers, std::string_view name);

// Ends the worker's connection.
void CloseRangeConnection(WorkerContext& worker);

}  // namespace engine
