/*
 * Turns byte ranges built into the program into string views. Each payload is named by a pair of
 * symbols marking its first byte and the byte just past its last. Each view spans from the first
 * symbol to the second. The ten preview views feed the catalogue's preview column. kSkinLibrary
 * and SkinTable feed the skin code, which writes the library out and attaches one skin.
 */
#include "app/payloads.h"

// Declares the two symbols with C linkage so their names are not mangled; the names must match
// those defined in payloads.S exactly.
#define MAPSWITCH_PAYLOAD(symbol)                   \
  extern "C" const char symbol##_start[];           \
  extern "C" const char symbol##_end[];

MAPSWITCH_PAYLOAD(preview_map2)
MAPSWITCH_PAYLOAD(preview_map3)
MAPSWITCH_PAYLOAD(preview_map4)
MAPSWITCH_PAYLOAD(preview_map5)
MAPSWITCH_PAYLOAD(preview_map6)
MAPSWITCH_PAYLOAD(preview_map7)
MAPSWITCH_PAYLOAD(preview_map8)
MAPSWITCH_PAYLOAD(preview_map9)
MAPSWITCH_PAYLOAD(preview_map10)
MAPSWITCH_PAYLOAD(preview_official)
MAPSWITCH_PAYLOAD(skin_library)
MAPSWITCH_PAYLOAD(skin_1)
MAPSWITCH_PAYLOAD(skin_2)
MAPSWITCH_PAYLOAD(skin_3)
MAPSWITCH_PAYLOAD(skin_4)
MAPSWITCH_PAYLOAD(skin_5)
MAPSWITCH_PAYLOAD(skin_6)
MAPSWITCH_PAYLOAD(skin_7)
MAPSWITCH_PAYLOAD(skin_8)
MAPSWITCH_PAYLOAD(skin_9)
MAPSWITCH_PAYLOAD(skin_10)
MAPSWITCH_PAYLOAD(skin_11)
MAPSWITCH_PAYLOAD(skin_12)
MAPSWITCH_PAYLOAD(skin_13)
MAPSWITCH_PAYLOAD(skin_14)
MAPSWITCH_PAYLOAD(skin_15)
MAPSWITCH_PAYLOAD(skin_16)
MAPSWITCH_PAYLOAD(skin_17)
MAPSWITCH_PAYLOAD(skin_18)
MAPSWITCH_PAYLOAD(skin_19)
MAPSWITCH_PAYLOAD(skin_20)
MAPSWITCH_PAYLOAD(skin_21)
MAPSWITCH_PAYLOAD(skin_22)
MAPSWITCH_PAYLOAD(skin_23)
MAPSWITCH_PAYLOAD(skin_24)
MAPSWITCH_PAYLOAD(skin_25)
MAPSWITCH_PAYLOAD(skin_26)
MAPSWITCH_PAYLOAD(skin_27)
MAPSWITCH_PAYLOAD(skin_28)
MAPSWITCH_PAYLOAD(skin_29)
MAPSWITCH_PAYLOAD(skin_30)
MAPSWITCH_PAYLOAD(skin_31)
MAPSWITCH_PAYLOAD(skin_32)
MAPSWITCH_PAYLOAD(skin_33)

#define MAPSWITCH_VIEW(symbol) std::string_view(symbol##_start, symbol##_end - symbol##_start)

namespace payloads {

// Length is end minus start: a payload whose end symbol lies 1000 bytes after its start gives a
// 1000-byte view, and equal symbols give an empty one.
const std::string_view kPreviewMap2 = MAPSWITCH_VIEW(preview_map2);
const std::string_view kPreviewMap3 = MAPSWITCH_VIEW(preview_map3);
const std::string_view kPreviewMap4 = MAPSWITCH_VIEW(preview_map4);
const std::string_view kPreviewMap5 = MAPSWITCH_VIEW(preview_map5);
const std::string_view kPreviewMap6 = MAPSWITCH_VIEW(preview_map6);
const std::string_view kPreviewMap7 = MAPSWITCH_VIEW(preview_map7);
const std::string_view kPreviewMap8 = MAPSWITCH_VIEW(preview_map8);
const std::string_view kPreviewMap9 = MAPSWITCH_VIEW(preview_map9);
const std::string_view kPreviewMap10 = MAPSWITCH_VIEW(preview_map10);
const std::string_view kPreviewOfficial = MAPSWITCH_VIEW(preview_official);
const std::string_view kSkinLibrary = MAPSWITCH_VIEW(skin_library);

// Skin n is SkinTable[n - 1], so skin 19 is SkinTable[18]. The bound kSkinCount makes a 34th
// initializer fail to compile, while fewer than 33 would leave trailing empty views.
const std::string_view SkinTable[kSkinCount] = {
    MAPSWITCH_VIEW(skin_1),
    MAPSWITCH_VIEW(skin_2),
    MAPSWITCH_VIEW(skin_3),
    MAPSWITCH_VIEW(skin_4),
    MAPSWITCH_VIEW(skin_5),
    MAPSWITCH_VIEW(skin_6),
    MAPSWITCH_VIEW(skin_7),
    MAPSWITCH_VIEW(skin_8),
    MAPSWITCH_VIEW(skin_9),
    MAPSWITCH_VIEW(skin_10),
    MAPSWITCH_VIEW(skin_11),
    MAPSWITCH_VIEW(skin_12),
    MAPSWITCH_VIEW(skin_13),
    MAPSWITCH_VIEW(skin_14),
    MAPSWITCH_VIEW(skin_15),
    MAPSWITCH_VIEW(skin_16),
    MAPSWITCH_VIEW(skin_17),
    MAPSWITCH_VIEW(skin_18),
    MAPSWITCH_VIEW(skin_19),
    MAPSWITCH_VIEW(skin_20),
    MAPSWITCH_VIEW(skin_21),
    MAPSWITCH_VIEW(skin_22),
    MAPSWITCH_VIEW(skin_23),
    MAPSWITCH_VIEW(skin_24),
    MAPSWITCH_VIEW(skin_25),
    MAPSWITCH_VIEW(skin_26),
    MAPSWITCH_VIEW(skin_27),
    MAPSWITCH_VIEW(skin_28),
    MAPSWITCH_VIEW(skin_29),
    MAPSWITCH_VIEW(skin_30),
    MAPSWITCH_VIEW(skin_31),
    MAPSWITCH_VIEW(skin_32),
    MAPSWITCH_VIEW(skin_33),
};

}  // namespace payloads
