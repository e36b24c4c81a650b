#include "web/share_link.h"

#include <algorithm>

#include "base/gbk_bytes.h"
#include "web/gbk_text.h"
#include "web/hosts.h"
#include "web/page_access.h"
#include "web/regex_object.h"
#include "web/text_utilities.h"

namespace web {

namespace {

constexpr std::string_view kMirrorPattern = R"~({"Url":"(.*?)")~";
// Each value is one string of the answer (escapes included) and cannot run on past its closing
// quote: a lazy ".*?" there searched the rest of the line from every "FileSize" of a hostile
// answer, quadratic in its length (450 KB took two minutes).
constexpr std::string_view kFilePattern =
    R"~("FileSize":"((?:[^"\\]|\\.)*)","FileName":"((?:[^"\\]|\\.)*)","Sha1":"((?:[^"\\]|\\.)*)")~";
// Every examined mirror costs one location lookup. A share names a handful of mirrors; ten are
// plenty to find one in the user's network, and keep a resume's renewal to a few seconds whatever
// the resolver names (2,000 mirrors made 2,001 lookups).
constexpr int kMostMirrorsExamined = 10;
constexpr int kGet = 0;
constexpr int kPost = 1;

std::string exchange(Host service, std::string_view path_and_query, int method,
                     std::string_view post_data = "") {
  std::string address = "http://" + host_name(service) + std::string(path_and_query);
  return 网页_访问(address, method, "", nullptr, post_data, "", 0, nullptr, kLookupBodyLimit);
}

// The storage API answers with a flat object of string fields; the resolver wants them as a form:
// {"a":"1","b":"2"} becomes a=1&b=2" (the last value keeps its closing quote).
std::string form_of(std::string_view answer) {
  std::string form(answer.size() >= 3 ? answer.substr(2, answer.size() - 3) : "");
  form = gbk::replace_all(form, "\":\"", "=");
  form = gbk::replace_all(form, "\",\"", "&");
  return gbk::replace_all(form, "\":", "=");
}

std::string without_first_hash(std::string_view text) {
  std::string out(text);
  if (std::size_t hash = gbk::find(out, "#"); hash != gbk::npos) out.erase(hash, 1);
  return out;
}

}  // namespace

std::string ShareLinkMarker() { return host_name(Host::ShareLinkMarker); }

std::string ResolveShareCode(IspClass preferred, std::string_view pick_code,
                             std::string* file_name) {
  RegexObject regex;
  const std::string first = exchange(
      Host::ShareResolverService,
      "/ed/index.php?pick_code=" + std::string(pick_code) + "&client_version=2.0&file_answer=&ct=0",
      kGet);
  const std::string second = exchange(Host::StorageApiService, "/default/index.php", kPost, first);
  const std::string third = gbk::replace_all(
      exchange(Host::ShareResolverService, "/ed/index.php?ct=1", kPost, form_of(second)), "\\/",
      "/");

  if (file_name) file_name->clear();
  regex.Create(kMirrorPattern, third);
  const int mirrors = std::min(regex.MatchCount(), kMostMirrorsExamined);
  if (mirrors == 0) return "";
  // One location lookup per mirror examined; the first in the preferred class ends the search,
  // else the last one examined is taken.
  std::string chosen;
  for (int i = 1; i <= mirrors; ++i) {
    chosen = regex.SubmatchText(i, 1);
    if (IspClassLookup(TextBetween(chosen, "http://", "/")) == preferred) break;
  }
  regex.Create(kFilePattern, third);
  if (file_name && regex.MatchCount() == 1) *file_name = UnescapeText(regex.SubmatchText(1, 2));
  return chosen;
}

std::string ResolveShareLink(std::string_view link_or_code, IspClass preferred,
                             std::string* file_name, std::string* extension) {
  const std::string pick_code = gbk::find(link_or_code, ShareLinkMarker()) != gbk::npos
                                    ? without_first_hash(TextAfterLast(link_or_code, "/"))
                                    : std::string(base::gbk::until_zero(link_or_code));
  std::string resolved_name;
  const std::string address =
      ResolveShareCode(preferred == 0 ? kIspTelecom : preferred, pick_code, &resolved_name);
  if (!address.starts_with("http://")) return "-1";
  if (file_name) *file_name = resolved_name;
  if (extension) *extension = FileExtensionOf(resolved_name);
  return address;
}

}  // namespace web
