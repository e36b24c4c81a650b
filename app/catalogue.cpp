/*
 * Holds the ten maps in one static table and turns a click into window state. A pack button shows
 * its preview, name and author, records its archive name and download URL, and sets the action
 * button by whether that archive is already in the pack folder. The official map button shows
 * whether a backup exists and enables the nine pack buttons only when one does. ActionState,
 * SelectedArchiveName and SelectedPackUrl are what these functions leave for the action button and
 * the download window.
 */
#include "app/catalogue.h"

#include "app/globals.h"
#include "app/main_window.h"
#include "app/payloads.h"
#include "platform/files/files.h"
#include "web/hosts.h"

const std::array<MapEntry, 10>& map_catalogue() {
  // Built on first use: the previews' views are set up by static initialisation elsewhere.
  static const std::array<MapEntry, 10> catalogue = {{
      {"按钮1", "S万圣节", "溪石社", "\\S2万圣节.zip", "/skinvault/Map2.zip", payloads::kPreviewMap2},
      {"按钮2", "防S2冬季", "溪石社", "\\防S2冬季.zip", "/skinvault/Map3.zip", payloads::kPreviewMap3},
      {"按钮8", "沙滩峡谷", "溪石社", "\\沙滩峡谷.zip", "/skinvault/Map4.zip", payloads::kPreviewMap4},
      {"按钮7", "沙滩夜间", "溪石社", "\\沙滩夜间.zip", "/skinvault/Map5.zip", payloads::kPreviewMap5},
      {"按钮3", "爱心峡谷", "溪石社", "\\爱心峡谷.zip", "/skinvault/Map6.zip", payloads::kPreviewMap6},
      {"按钮4", "血之峡谷", "溪石社", "\\雪之峡谷.zip", "/skinvault/Map7.zip", payloads::kPreviewMap7},
      {"按钮6", "AREA63", "溪石社", "\\AREA63.zip", "/skinvault/Map8.zip", payloads::kPreviewMap8},
      {"按钮5", "AREA91", "溪石社", "\\AREA91.zip", "/skinvault/Map9.zip", payloads::kPreviewMap9},
      {"按钮10", "荒漠峡谷", "溪石社", "\\荒漠峡谷.zip", "/skinvault/Map10.zip", payloads::kPreviewMap10},
      {"按钮9", "官方地图", "LOL官方", "", "", payloads::kPreviewOfficial},
  }};
  return catalogue;
}

// This and pack_entries both depend on the official map being the last row; moving that row breaks
// both.
const MapEntry& official_map_entry() { return map_catalogue().back(); }

std::span<const MapEntry, 9> pack_entries() { return std::span(map_catalogue()).first<9>(); }

std::string pack_url(const MapEntry& entry) {
  if (entry.download_path.empty()) return "";
  return "http://" + web::host_name(web::Host::Pack) + std::string(entry.download_path);
}

void SelectMapPack(const MapEntry& entry) {
  auto& window = main_window();
  window.set_picture("图片框1", std::string(entry.preview));
  window.set_caption("标签6", std::string(entry.name_text));
  window.set_caption("标签5", std::string(entry.author_text));
  RefreshPackStatus(entry.archive_name);
  SelectedArchiveName = entry.archive_name;
  SelectedPackUrl = pack_url(entry);
}

void RefreshPackStatus(std::string_view archive_name) {
  bool present = platform::files::exists(map_pack_folder() + std::string(archive_name));
  main_window().set_caption("标签8", present ? "- 已下载 -" : "- 未下载 -");
  // If <run directory>\地图包\爱心峡谷.zip exists, the button installs and reads 一键修改; otherwise it
  // downloads.
  ActionState = present ? kActionInstall : kActionDownload;
  RefreshActionCaption();
}

void RefreshActionCaption() {
  static constexpr const char* kCaptions[] = {"一键备份", "一键还原", "一键下载", "一键修改"};
  // The array is indexed by the enum's values 0 to 3, so the captions must stay in that order.
  main_window().set_caption("按钮11", kCaptions[ActionState]);
}

void show_backup_state(bool backed_up) {
  auto& window = main_window();
  // Without a backup the pack buttons are disabled, so no pack can be chosen and installed before
  // the official map has been saved.
  for (const MapEntry& pack : pack_entries()) window.set_disabled(pack.button, !backed_up);
  window.set_caption("标签8", backed_up ? "- 已备份 -" : "- 未备份 -");
  ActionState = backed_up ? kActionRestore : kActionBackup;
  RefreshActionCaption();
}

void SelectOfficialMap() {
  const MapEntry& official = official_map_entry();
  auto& window = main_window();
  window.set_picture("图片框1", std::string(official.preview));
  window.set_caption("标签6", std::string(official.name_text));
  window.set_caption("标签5", std::string(official.author_text));
  SelectedPackUrl.clear();
  show_backup_state(platform::files::exists(map_pack_folder() + "\\默认地图备份.zip"));
}
