#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <thread>  // also brings the clocks: <chrono> itself does not compile to GBK

#include "base/header_block.h"
#include "platform/inet/curl_library.h"
#include "platform/inet/proxy_list.h"
#include "platform/inet/status_line.h"

namespace platform::inet {
namespace {

using Clock = std::chrono::steady_clock;

// How long one wait inside the transfer may last before the time-outs are looked at again;
// aborts do not wait for it, they wake the transfer.
constexpr int kPollSliceMs = 200;

Status status_of(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return Status::Ok;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return Status::ConnectFailed;
    case CURLE_OPERATION_TIMEDOUT:
      return Status::TimedOut;
    case CURLE_ABORTED_BY_CALLBACK:
      return Status::Aborted;
    default:
      return Status::NoAnswer;
  }
}

}  // namespace

struct Request::Transfer {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  bool own_multi = true;  // false: a connection cache's, which keeps its connections
  curl_slist* header_list = nullptr;
  Timeouts timeouts;
  AbortSignal* abort = nullptr;
  std::string verb;
  bool valid = false;
  bool sent = false;
  bool done = false;
  CURLcode result = CURLE_OK;
  Status failure = Status::Ok;  // sticky once the transfer has failed

  std::string incoming_headers;  // the answer being received
  int incoming_status = 0;       // read from its status line, once
  bool block_ended = false;      // its empty line has come: the next line starts another
  std::string final_headers;
  bool headers_final = false;
  int status = 0;

  // Where the body goes: the caller's buffer while read() runs, and the rest of one network chunk
  // that did not fit.
  char* destination = nullptr;
  std::size_t room = 0;
  std::size_t filled = 0;
  std::string spill;
  std::size_t spill_at = 0;
  bool paused = false;

  bool connected = false;
  Clock::time_point last_arrival = Clock::now();
  // The speed measure: time spent waiting in here since the measure began, and what arrived.
  Clock::duration measured{};
  std::size_t measured_bytes = 0;

  ~Transfer() {
    if (abort) {
      std::lock_guard lock(abort->waiters_->mutex);
      abort->waiters_->multis.erase(multi);
    }
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi && own_multi) curl_multi_cleanup(multi);
    curl_slist_free_all(header_list);
  }

  void mark_final() {
    final_headers = incoming_headers;
    headers_final = true;
    status = incoming_status;
  }

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    const std::string_view line(data, size * count);
    t.last_arrival = Clock::now();
    t.measured_bytes += line.size();
    // A block begins with the line after the empty line that ended the last one (an interim 1xx
    // or a redirect); only that line is a status line, whatever a later line starts with.
    if (t.block_ended) {
      t.incoming_headers.clear();
      t.block_ended = false;
    }
    if (t.incoming_headers.empty()) t.incoming_status = status_code_of(line);
    t.incoming_headers.append(line);
    if (line == "\r\n" || line == "\n") {
      t.block_ended = true;
      const int code = t.incoming_status;
      // A 3xx naming a Location is followed, not returned.
      const bool followed = code >= 300 && code < 400 && base::http::has_header(t.incoming_headers, "Location");
      if (code >= 200 && !followed) t.mark_final();
    }
    return size * count;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    const std::size_t total = size * count;
    t.last_arrival = Clock::now();
    if (!t.headers_final) t.mark_final();
    if (!t.destination || t.filled == t.room || t.spill_at < t.spill.size()) {
      // Nobody is reading, or the reader's buffer is full: hold the transfer right here.
      t.paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    const std::size_t take = std::min(total, t.room - t.filled);
    t.measured_bytes += total;
    std::memcpy(t.destination + t.filled, data, take);
    t.filled += take;
    t.spill.assign(data + take, total - take);
    t.spill_at = 0;
    return total;
  }

  bool aborted() const { return abort && abort->fired(); }

  void collect_finished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE) {
        done = true;
        result = message->data.result;
      }
    }
  }

  // Whether the measured time is up with too little received; a new measure starts when it
  // is up with enough.
  bool too_slow(Clock::duration waited) {
    measured += waited;
    const auto window = std::chrono::milliseconds(timeouts.slow_ms);
    if (timeouts.slow_ms <= 0 || measured < window) return false;
    const double least = static_cast<double>(timeouts.slow_bytes_per_second) *
                         std::chrono::duration<double>(measured).count();
    if (static_cast<double>(measured_bytes) < least) return true;
    measured = {};
    measured_bytes = 0;
    return false;
  }

  // Runs the transfer on this thread until satisfied() holds, it ends, it fails, it is aborted
  // or give_up() says so (Interrupted, which is not sticky). Only time spent in here counts
  // toward the idle and slow time-outs.
  Status drive(const std::function<bool()>& satisfied,
               const std::function<bool()>& give_up = {}) {
    last_arrival = Clock::now();
    Clock::time_point since = last_arrival;
    for (;;) {
      if (failure != Status::Ok) return failure;
      if (aborted()) return failure = Status::Aborted;
      int running = 0;
      curl_multi_perform(multi, &running);
      collect_finished();
      if (satisfied()) return Status::Ok;
      if (done) {
        if (result != CURLE_OK) failure = status_of(result);
        return status_of(result);
      }
      if (give_up && give_up()) return Status::Interrupted;
      const Clock::time_point now = Clock::now();
      if (!connected) {
        // Before the connection stands, the library's own connect time-out governs. A
        // connection taken from a cache has no connect time of its own; it stands once the
        // request is about to go out on it.
        curl_off_t connect_time = 0;
        curl_off_t pretransfer_time = 0;
        curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connect_time);
        curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer_time);
        if (connect_time > 0 || pretransfer_time > 0) {
          connected = true;
          last_arrival = now;
        }
      } else if (now - last_arrival >= std::chrono::milliseconds(timeouts.idle_ms) ||
                 too_slow(now - since)) {
        return failure = Status::TimedOut;
      }
      since = now;
      curl_multi_poll(multi, nullptr, 0, kPollSliceMs, nullptr);
    }
  }
};

Request::Request(const Session& session, const Connection& connection, std::string_view verb,
                 std::string_view object, std::string_view version, std::string_view referrer,
                 bool /*reload: nothing is cached, every answer comes from the server*/)
    : transfer_(std::make_unique<Transfer>()) {
  ensure_curl_ready();
  Transfer& t = *transfer_;
  t.timeouts = session.timeouts;
  t.verb = std::string(verb);
  t.easy = curl_easy_init();
  // Where the transfer runs is where its connection stays afterwards (or is closed with it).
  t.own_multi = session.connections == nullptr;
  t.multi = t.own_multi ? curl_multi_init() : session.connections->connections_->multi;
  if (!t.easy || !t.multi || connection.host.empty() || verb.empty()) return;

  const std::string scheme = connection.secure ? "https" : "http";
  const bool ipv6 = connection.host.find(':') != std::string::npos;
  std::string url = scheme + "://" + (ipv6 ? "[" + connection.host + "]" : connection.host);
  if (connection.port > 0) url.append(":").append(std::to_string(connection.port));
  if (!object.starts_with("/")) url += "/";
  url.append(object);

  CURL* easy = t.easy;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, session.agent.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION,
                   version == "HTTP/1.0" ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
  if (!referrer.empty()) curl_easy_setopt(easy, CURLOPT_REFERER, std::string(referrer).c_str());
  // Only the web's own schemes, also where a redirect points: the library would otherwise follow
  // an answer's Location to ftp:// and friends and log in there.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 20L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(session.timeouts.connect_ms));
  curl_easy_setopt(easy, CURLOPT_SHARE, cookie_share());
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // switches the cookie engine on, reads no file
  const std::string proxy = proxy_for(session.proxy_list, scheme);
  curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());  // "" also ignores the environment's
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  const std::string ca = extra_ca_file();
  if (!ca.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  t.valid = true;
}

Request::~Request() = default;

void Request::set_abort_signal(AbortSignal* signal) {
  Transfer& t = *transfer_;
  if (t.abort || !signal || !t.multi) return;
  t.abort = signal;
  std::lock_guard lock(signal->waiters_->mutex);
  signal->waiters_->multis.insert(t.multi);
}

Status Request::send(std::string_view header_block, std::string_view body) {
  Transfer& t = *transfer_;
  if (!t.valid || t.sent) return Status::BadRequest;
  t.sent = true;

  for (std::size_t start = 0; start < header_block.size();) {
    std::size_t end = header_block.find('\n', start);
    if (end == std::string_view::npos) end = header_block.size();
    std::string line(header_block.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) t.header_list = curl_slist_append(t.header_list, line.c_str());
    start = end + 1;
  }
  // The library would otherwise hold larger bodies back for a "100 Continue", and give every
  // POST a form content type of its own; the caller's lines say what goes out.
  t.header_list = curl_slist_append(t.header_list, "Expect:");
  if (!base::http::has_header(header_block, "Content-Type"))
    t.header_list = curl_slist_append(t.header_list, "Content-Type:");
  curl_easy_setopt(t.easy, CURLOPT_HTTPHEADER, t.header_list);

  if (t.verb == "GET") {
    curl_easy_setopt(t.easy, CURLOPT_HTTPGET, 1L);
  } else if (t.verb == "HEAD") {
    curl_easy_setopt(t.easy, CURLOPT_NOBODY, 1L);
  } else {
    if (t.verb == "POST" || !body.empty()) {
      curl_easy_setopt(t.easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      curl_easy_setopt(t.easy, CURLOPT_COPYPOSTFIELDS, std::string(body).c_str());
    }
    if (t.verb != "POST") curl_easy_setopt(t.easy, CURLOPT_CUSTOMREQUEST, t.verb.c_str());
  }
  if (curl_multi_add_handle(t.multi, t.easy) != CURLM_OK) return t.failure = Status::BadRequest;
  const Status status = t.drive([&t] { return t.headers_final; });
  if (status == Status::Ok && !t.headers_final) return t.failure = Status::NoAnswer;
  return status;
}

ReadResult Request::read(char* buffer, std::size_t n, const std::function<bool()>& give_up) {
  Transfer& t = *transfer_;
  if (!t.sent) return {0, Status::BadRequest};
  std::size_t filled = std::min(n, t.spill.size() - t.spill_at);
  std::memcpy(buffer, t.spill.data() + t.spill_at, filled);
  t.spill_at += filled;
  if (filled == n) return {n, Status::Ok};
  if (t.failure != Status::Ok) return {filled, t.failure};
  if (t.done) return {filled, status_of(t.result)};

  t.destination = buffer;
  t.room = n;
  t.filled = filled;
  if (t.paused) {
    t.paused = false;
    curl_easy_pause(t.easy, CURLPAUSE_CONT);  // may hand over held data right away
  }
  const Status status = t.drive([&t] { return t.filled == t.room; }, give_up);
  filled = t.filled;
  t.destination = nullptr;
  t.room = t.filled = 0;
  return {filled, filled == n ? Status::Ok : status};
}

const std::string& Request::response_headers() const { return transfer_->final_headers; }

int Request::status_code() const { return transfer_->status; }

}  // namespace platform::inet
