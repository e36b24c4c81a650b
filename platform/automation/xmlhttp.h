// The XMLHTTP automation objects, created by ProgID and backed by the internet library. Calls
// that fail (no answer, a network error) raise nothing: they leave empty texts behind.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/inet/inet.h"

namespace platform::automation {

class XmlHttp {
 public:
  virtual ~XmlHttp() = default;
  // Synchronous whatever the asynchronous flag says.
  virtual void open(std::string_view verb, std::string_view url) = 0;
  virtual void setRequestHeader(std::string_view name, std::string_view value) = 0;
  virtual void send(std::string_view body = {}) = 0;
  // The signal that ends send() at once, whatever the server does; set before send(). It must
  // outlive the object.
  virtual void set_abort_signal(inet::AbortSignal* signal) = 0;
  // The answer's header lines, each ending in CR LF, without the status line; "" without one.
  virtual std::string getAllResponseHeaders() = 0;
  virtual int status() = 0;
};

// "MSXML2.ServerXMLHTTP", "WinHttp.WinHttpRequest.5.1", "Microsoft.XMLHTTP", "MSXML2.XMLHTTP"
// (any letter case); null for any other ProgID or one made not creatable.
std::unique_ptr<XmlHttp> create_object(std::string_view prog_id);

// Test seam: these ProgIDs cannot be created until the next call (an empty list restores all).
void set_uncreatable_for_tests(std::vector<std::string> prog_ids);

// The ProgID of the last object created, for tests of the fallback order.
std::string last_created_for_tests();

}  // namespace platform::automation
