/* Binary payloads linked into the program. Each is bracketed by a start and an end symbol. */
    .section .rodata
    .balign 16

    .macro payload name, file
    .global \name\()_start
    .global \name\()_end
\name\()_start:
    .incbin "\file"
\name\()_end:
    .byte 0
    .balign 16
    .endm

    payload preview_map2, "assets/previews/map2.jpg"
    payload preview_map3, "assets/previews/map3.jpg"
    payload preview_map4, "assets/previews/map4.jpg"
    payload preview_map5, "assets/previews/map5.jpg"
    payload preview_map6, "assets/previews/map6.jpg"
    payload preview_map7, "assets/previews/map7.jpg"
    payload preview_map8, "assets/previews/map8.jpg"
    payload preview_map9, "assets/previews/map9.jpg"
    payload preview_map10, "assets/previews/map10.jpg"
    payload preview_official, "assets/previews/official.jpg"

    /* The skin library as the build made it (its folder is on the include path), and the 33
       skin files, numbered from 1. */
    payload skin_library, "SkinH_EL.dll"
    payload skin_1, "assets/skins/skin01.she"
    payload skin_2, "assets/skins/skin02.she"
    payload skin_3, "assets/skins/skin03.she"
    payload skin_4, "assets/skins/skin04.she"
    payload skin_5, "assets/skins/skin05.she"
    payload skin_6, "assets/skins/skin06.she"
    payload skin_7, "assets/skins/skin07.she"
    payload skin_8, "assets/skins/skin08.she"
    payload skin_9, "assets/skins/skin09.she"
    payload skin_10, "assets/skins/skin10.she"
    payload skin_11, "assets/skins/skin11.she"
    payload skin_12, "assets/skins/skin12.she"
    payload skin_13, "assets/skins/skin13.she"
    payload skin_14, "assets/skins/skin14.she"
    payload skin_15, "assets/skins/skin15.she"
    payload skin_16, "assets/skins/skin16.she"
    payload skin_17, "assets/skins/skin17.she"
    payload skin_18, "assets/skins/skin18.she"
    payload skin_19, "assets/skins/skin19.she"
    payload skin_20, "assets/skins/skin20.she"
    payload skin_21, "assets/skins/skin21.she"
    payload skin_22, "assets/skins/skin22.she"
    payload skin_23, "assets/skins/skin23.she"
    payload skin_24, "assets/skins/skin24.she"
    payload skin_25, "assets/skins/skin25.she"
    payload skin_26, "assets/skins/skin26.she"
    payload skin_27, "assets/skins/skin27.she"
    payload skin_28, "assets/skins/skin28.she"
    payload skin_29, "assets/skins/skin29.she"
    payload skin_30, "assets/skins/skin30.she"
    payload skin_31, "assets/skins/skin31.she"
    payload skin_32, "assets/skins/skin32.she"
    payload skin_33, "assets/skins/skin33.she"
