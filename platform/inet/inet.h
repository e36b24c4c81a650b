// The internet library the core talks HTTP through: a session, a connection, a request that is
// sent once and then read pull-style, the raw response headers and one process-wide cookie
// store. Every call reports through its result; nothing is thrown.
//
// A request drives its own transfer on the calling thread and only while the caller is inside
// send() or read(): a body is never read ahead further than the caller's buffer plus one network
// chunk, so memory stays bounded whatever the body's size. Redirects are followed; the headers
// returned are those of the final answer. No call waits for ever: a connection that takes longer
// than Timeouts::connect_ms, a transfer that receives nothing for Timeouts::idle_ms, or one that
// averages under Timeouts::slow_bytes_per_second over Timeouts::slow_ms, fails. Answers are handed
// over as the server coded them: nothing is decoded here.
#pragma once
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform::inet {

enum class Status {
  Ok,
  ConnectFailed,  // no connection to the server (or the proxy): refused, unknown host, TLS failed
  NoAnswer,       // the request went out but no complete answer came back (closed, reset)
  Aborted,        // an AbortSignal fired
  TimedOut,       // nothing arrived for the idle time, too little for the slow time, or the
                  // connection took too long
  Interrupted,    // the caller's own check ended a read early (see Request::read)
  BadRequest,     // the call itself was unusable (no session, a read before send, bad address)
};

// The library's usual limits; tests shorten them.
struct Timeouts {
  int connect_ms = 60000;
  int idle_ms = 30000;
  // A byte now and then keeps the idle time from running out; so a transfer is measured over
  // this time too (only while the caller waits in send() or read()).
  int slow_ms = 30000;
  int slow_bytes_per_second = 1024;
};

// Stops the transfers of every request it is given to, from any thread, within milliseconds.
// Shared by a task's workers; firing it is permanent.
class AbortSignal {
 public:
  AbortSignal();
  ~AbortSignal();
  AbortSignal(const AbortSignal&) = delete;
  AbortSignal& operator=(const AbortSignal&) = delete;

  void fire();
  bool fired() const;

  struct Waiters;  // the transfers currently waiting, woken by fire()

 private:
  std::atomic<bool> fired_{false};
  std::unique_ptr<Waiters> waiters_;
  friend class Request;
};

// The connections one owner keeps between its requests, so that a request can go out on the one
// its last request left open instead of opening another (and starting slow again). A connection
// is left open only after a whole answer that did not ask to close it; one whose answer was cut
// short (the request ended before its body did) is closed. Its requests go one at a time, on one
// thread at a time; it must outlive them.
class ConnectionCache {
 public:
  ConnectionCache();
  ~ConnectionCache();
  ConnectionCache(const ConnectionCache&) = delete;
  ConnectionCache& operator=(const ConnectionCache&) = delete;

  struct Connections;  // the open connections

 private:
  std::unique_ptr<Connections> connections_;
  friend class Request;
};

// The root of every request: agent text and proxy choice.
struct Session {
  std::string agent;
  // Empty: direct. Otherwise a proxy list such as "http=host:port": plain HTTP addresses go
  // through that proxy, others directly. A bare "host:port" serves every scheme.
  std::string proxy_list;
  Timeouts timeouts;
  // Null: each request has a connection of its own, closed when the request ends.
  ConnectionCache* connections = nullptr;
};

// Where a request goes. secure selects TLS (https); port 0 means the scheme's default.
struct Connection {
  std::string host;
  int port = 0;
  bool secure = false;
};

struct ReadResult {
  std::size_t count = 0;  // bytes placed in the buffer
  Status status = Status::Ok;
};

class Request {
 public:
  // verb "GET", "POST", "HEAD" or any other; object is the path with query; version "HTTP/1.1"
  // or "HTTP/1.0"; an empty referrer sends none. reload asks for a fresh copy from the server
  // (there is no cache here, so the answer always is one).
  Request(const Session& session, const Connection& connection, std::string_view verb,
          std::string_view object, std::string_view version = "HTTP/1.1",
          std::string_view referrer = "", bool reload = true);
  ~Request();
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  // The signal that aborts this request's transfer; set before send(). The signal must outlive
  // the request.
  void set_abort_signal(AbortSignal* signal);

  // Sends the request with extra header lines (each ending in CR LF; empty lines are skipped) and
  // a body, and waits for the headers of the final answer. Once only.
  Status send(std::string_view header_block, std::string_view body = {});

  // Fills buffer with n bytes of the body; fewer only at the body's end (status Ok) or on an error
  // (status says which). A read after the end returns 0 and Ok. give_up, when given, is asked at
  // least every 200 ms while the read waits; once it says true the read returns the bytes it has
  // with status Interrupted (a later read goes on after them).
  ReadResult read(char* buffer, std::size_t n, const std::function<bool()>& give_up = {});

  // The final answer's header block as received: status line and header lines, each ending in
  // CR LF, then the empty line. Whole, whatever its length; "" before an answer.
  const std::string& response_headers() const;
  int status_code() const;

 private:
  struct Transfer;
  std::unique_ptr<Transfer> transfer_;
};

// Splits an absolute "http://" or "https://" address into where to connect and the object to
// ask for (path and query). False for anything else.
bool split_url(std::string_view url, Connection& connection, std::string& object);

// Stores a cookie in the process-wide store, as if url's host had set it: name, and data holding
// the value and optionally "; path=..." and further attributes. Later requests to that host on
// any thread send it. False for an unusable url or name.
bool set_cookie(std::string_view url, std::string_view name, std::string_view data);

// Test seam: trust the certificates in this PEM file besides the system's (a test server's own).
void set_extra_ca_file(std::string path);

}  // namespace platform::inet
