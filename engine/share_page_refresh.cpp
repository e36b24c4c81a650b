#include "engine/share_page_refresh.h"

#include "engine/notify.h"
#include "engine/task_cipher.h"
#include "platform/files/profile.h"
#include "web/address_lookup.h"
#include "web/gbk_text.h"
#include "web/share_link.h"
#include "web/text_utilities.h"

namespace engine {

std::string refresh_shared_url(std::string url, std::string_view down_url,
                             std::string_view config_path) {
  if (web::gbk::find(down_url, web::ShareLinkMarker() + "/file") == web::gbk::npos) return url;
  // The stored address stands only while its host is the machine's current public address;
  // otherwise it is resolved afresh, and whatever comes back ("-1" too) is kept in the file.
  const std::string ip = web::PublicIpLookup();
  if (web::TextBetween(url, "http://", "/") == ip) return url;

  std::string page(down_url);
  if (std::size_t hash = web::gbk::find(page, "#"); hash != web::gbk::npos) page.erase(hash, 1);
  const std::string pick_code = web::TextAfterLast(page, "/");
  url = web::ResolveShareLink(pick_code, web::IspClassLookup(ip));
  platform::files::write_profile_string(config_path, "Task", "Url",
                                        EncryptUrl() ? EncipherText(url, UrlKey()) : url);
  return url;
}

}  // namespace engine
