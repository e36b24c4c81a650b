/*
 * Builds and sends one worker's ranged GET and judges its answer. open_connection makes the
 * request on a fresh connection or on the worker's kept one. send_request then builds the header
 * block with any validator already known, sends it, and passes the status and headers to
 * check_range_answer. An accepted answer can fix the task's ETag, Last-Modified and digest for
 * later If-Range lines; a refused or changed one sets State to error and reports why.
 */
#include "engine/range_request.h"

#include <chrono>
#include <mutex>

#include "engine/announced_digest.h"
#include "engine/notify.h"
#include "engine/number_text.h"
#include "engine/run_texts.h"
#include "base/header_block.h"
#include "web/page_access.h"

namespace engine {

namespace {

std::mutex timeouts_mutex;
// Read by every worker's connection and set by tests, hence the lock.
platform::inet::Timeouts range_timeouts;

platform::inet::Timeouts current_timeouts() {
  std::lock_guard lock(timeouts_mutex);
  return range_timeouts;
}

std::string thread_text(std::string_view before, std::int32_t number, std::string_view after) {
  return std::string(before) + std::to_string(number) + std::string(after);
}

void fail(WorkerContext& worker, std::string_view text) {
  worker.runtime().State = kStateError;
  NotifyState(worker.id(), kNotifyError, text);
}

// Under the same mutex keep_validators writes with, so a header block never sees half-set
// validators.
std::string known_validator(TaskRuntime& runtime) {
  std::lock_guard lock(runtime.ValidatorMutex);
  return if_range_validator(runtime.ETag, runtime.LastModified);
}

// The first accepted answer names the file the whole run is made of, and may announce its digest.
void keep_validators(TaskRuntime& runtime, std::string_view headers, bool body_is_whole_file) {
  std::lock_guard lock(runtime.ValidatorMutex);
  // The digest comes from the first accepted answer that announces one; later answers do not
  // replace it.
  if (runtime.Digest.empty()) runtime.Digest = announced_digest(headers, body_is_whole_file);
  // Once either validator is known both stay, so every later If-Range names the same file version.
  if (!runtime.ETag.empty() || !runtime.LastModified.empty()) return;
  runtime.ETag = header_value(headers, "ETag");
  runtime.LastModified = header_value(headers, "Last-Modified");
}

// Whether a Content-Range value names a whole-file total, and one other than file_size.
bool total_differs(std::string_view content_range, std::int32_t file_size) {
  const std::size_t slash = content_range.rfind('/');
  if (slash == std::string_view::npos) return false;
  const std::string_view total = content_range.substr(slash + 1);
  // Only a plain digit total counts, so "*" or a missing total is no sign of another file. It is
  // read in 64 bits, so a total beyond 32 bits still differs. For example, "bytes 0-99/2000" with
  // file_size 1000 differs.
  if (total.empty() || total.find_first_not_of("0123456789") != std::string_view::npos) return false;
  return leading_wide_integer(total) != file_size;
}

std::string status_line_of(std::string_view headers) {
  // Up to the first CRLF; the whole block when there is none.
  return std::string(headers.substr(0, headers.find("\r\n")));
}

}  // namespace

std::string if_range_validator(std::string_view etag, std::string_view last_modified) {
  // A tag starting with W/ is weak; e.g. W/"x" falls back to Last-Modified.
  if (!etag.empty() && !etag.starts_with("W/")) return std::string(etag);
  return std::string(last_modified);
}

void set_range_timeouts(const platform::inet::Timeouts& timeouts) {
  std::lock_guard lock(timeouts_mutex);
  range_timeouts = timeouts;
}

std::string header_value(std::string_view headers, std::string_view name) {
  return base::http::header_value(headers, name);
}

std::string range_header_block(std::string_view extra_headers, std::string_view if_range,
                               std::int32_t start, std::int32_t end, AfterAnswer after) {
  std::string block = "Accept: */*\r\nCache-Control: no-cache\r\nPragma: no-cache\r\n";
  if (after == AfterAnswer::Close) block.append("Connection: Close\r\n");
  // The bytes written must be the file's own: no coding unless the caller asked for one.
  if (!base::http::has_header(extra_headers, "Accept-Encoding")) {
    block.append("Accept-Encoding: identity\r\n");
  }
  block.append(extra_headers);
  if (!if_range.empty()) block.append("If-Range: ").append(if_range).append("\r\n");
  // Both ends inclusive: start 0, end 99 asks for 100 bytes.
  block.append("Range: bytes=" + std::to_string(start) + "-" + std::to_string(end) + "\r\n");
  return block;
}

RangeAnswer check_range_answer(int status_code, std::string_view headers, std::int32_t start,
                               std::int32_t end, std::int32_t file_size, bool sent_if_range) {
  // Checked first: If-Range was not met, so the server sent the whole current file.
  if (status_code == 200 && sent_if_range) return RangeAnswer::RemoteChanged;
  const std::string content_range = header_value(headers, "Content-Range");
  // Another total (also in a 416 "bytes */total") is another file: no run could ever complete
  // the old one, so its bytes are given up rather than kept for a resume that fails for ever.
  if ((status_code == 206 || status_code == 416) && total_differs(content_range, file_size)) {
    return RangeAnswer::RemoteChanged;
  }
  if (status_code != 206) return RangeAnswer::Refused;
  const std::string expected = "bytes " + std::to_string(start) + "-" + std::to_string(end) +
                               "/" + std::to_string(file_size);
  if (content_range != expected) return RangeAnswer::Refused;
  // Coded bytes are not the file's bytes, and a body longer than the range would be written
  // over the next segment.
  const std::string coding = header_value(headers, "Content-Encoding");
  if (!coding.empty() && !base::ascii::equal_ignoring_case(coding, "identity")) return RangeAnswer::Refused;
  const std::string length = header_value(headers, "Content-Length");
  // The length is worked out in 64 bits; e.g. 100 to 199 must read "100". A missing Content-Length
  // passes.
  if (!length.empty() && length != std::to_string(std::int64_t{end} - start + 1)) {
    return RangeAnswer::Refused;
  }
  return RangeAnswer::Accepted;
}

namespace {

bool open_connection(WorkerContext& worker, platform::inet::ConnectionCache* connections) {
  const DownloadTaskSpec spec = spec_of(worker.id());
  platform::inet::Connection connection;
  connection.host = web::AddressHost(spec.Url);
  connection.port = web::address_service_port(spec.Url);
  connection.secure = web::address_is_secure(spec.Url);
  if (connection.host.empty()) {
    fail(worker, texts::kConnectFailed2);
    return false;
  }
  platform::inet::Session session;
  session.agent = kWorkerAgent;
  session.timeouts = current_timeouts();
  session.connections = connections;
  worker.request = std::make_unique<platform::inet::Request>(
      session, connection, "GET", web::AddressPath(spec.Url), "HTTP/1.1", spec.DownUrl, true);
  worker.request->set_abort_signal(worker.abort_signal());
  return true;
}

bool send_request(WorkerContext& worker, std::int32_t start, std::int32_t end, AfterAnswer after) {
  TaskRuntime& runtime = worker.runtime();
  // Counted before sending, so failed sends count too; PlanSegments resets it.
  ++runtime.Requests;
  // Read once: the same validator goes into If-Range and decides how a 200 is judged.
  const std::string validator = known_validator(runtime);
  const std::string block =
      range_header_block(spec_of(worker.id()).ExtraHeaders, validator, start, end, after);
  const auto sent_at = std::chrono::steady_clock::now();
  const platform::inet::Status sent = worker.request->send(block);
  // Time the send took; help_others passes it to take_over when it picks a range.
  worker.round_trip_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - sent_at).count();
  if (sent != platform::inet::Status::Ok) {
    // A failure during a stop is not reported; the stopping side finishes the task.
    if (!worker.stop_requested()) fail(worker, thread_text(texts::kThread, worker.number(), texts::kSendFailed));
    return false;
  }
  const std::string& headers = worker.request->response_headers();
  switch (check_range_answer(worker.request->status_code(), headers, start, end, runtime.FileSize,
                             !validator.empty())) {
    case RangeAnswer::Accepted:
      // The body is the whole file only when the range is 0 to FileSize - 1, and announced_digest
      // is told so.
      keep_validators(runtime, headers, start == 0 && end == runtime.FileSize - 1);
      return true;
    case RangeAnswer::RemoteChanged:
      runtime.RemoteChanged = true;
      fail(worker, texts::kRemoteChanged);
      return false;
    case RangeAnswer::Refused:
      fail(worker, thread_text(texts::kThread, worker.number(), texts::kWrongAnswer) +
                       status_line_of(headers));
      return false;
  }
  return false;
}

}  // namespace

// The first request goes alone on a connection of its own, which its answer closes.
bool OpenRangeConnection(WorkerContext& worker) { return open_connection(worker, nullptr); }

bool open_take_over_connection(WorkerContext& worker) {
  // Shares worker.connections, so a connection a previous take-over left open is used again.
  return open_connection(worker, &worker.connections);
}

bool SendRangeRequest(WorkerContext& worker, std::int32_t start) {
  return send_request(worker, start, worker.segment().End, AfterAnswer::Close);
}

bool send_range_request(WorkerContext& worker, std::int32_t start, std::int32_t end) {
  return send_request(worker, start, end, AfterAnswer::KeepOpen);
}

// Destroying the request ends the connection; help_others calls this before each take-over.
void CloseRangeConnection(WorkerContext& worker) { worker.request.reset(); }

}  // namespace engine
