/*
 * Answers two questions of outside services: the machine's public address and city, and an
 * address's network class, network name and region. Both go through page access with a capped body
 * and cut their fields out of the answer's text, so a failed fetch yields empty fields and
 * kIspOther.
 */
#include "web/address_lookup.h"

#include "web/gbk_text.h"
#include "web/hosts.h"
#include "web/page_access.h"
#include "web/text_utilities.h"

namespace web {

namespace {

std::string fetch(Host service, std::string_view path_and_query) {
  std::string address = "http://" + host_name(service) + std::string(path_and_query);
  // Always a GET over plain HTTP, with no proxy, headers or conversion, and the body cut off near
  // kLookupBodyLimit.
  return 网页_访问(address, std::nullopt, "", nullptr, "", "", 0, nullptr, kLookupBodyLimit);
}

}  // namespace

std::string PublicIpLookup(std::string* city) {
  // The answer is a GBK script: var returnCitySN = {"cip": "…", "cid": "…", "cname": "…"};
  const std::string answer = fetch(Host::PublicIpService, "/cityjson?ie=gb2312");
  if (city) *city = TextBetween(answer, "cname#引号: #引号", "#引号}");
  return TextBetween(answer, "cip#引号: #引号", "#引号");
}

IspClass IspClassLookup(std::string_view address, std::string* network, std::string* region) {
  // A script object whose Chinese values are "\uXXXX" escapes.
  const std::string answer = UnescapeText(fetch(
      Host::IpLocationService, "/iplookup/iplookup.php?format=js&ip=" + std::string(address)));
  if (network) *network = TextBetween(answer, "isp#引号:#引号", "#引号");
  if (region) {
    *region = TextBetween(answer, "country#引号:#引号", "#引号") +
              TextBetween(answer, "province#引号:#引号", "#引号") +
              TextBetween(answer, "city#引号:#引号", "#引号");
  }
  // Any occurrence of the telecom word anywhere in the unescaped answer gives kIspTelecom. An
  // empty answer from a failed fetch gives kIspOther.
  return gbk::find(answer, "电信") != gbk::npos ? kIspTelecom : kIspOther;
}

}  // namespace web
