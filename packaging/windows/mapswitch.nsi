; The Windows installer: both programs, per user or for the machine (for the machine by default
; where the user may; /CurrentUser and /AllUsers choose on the command line), a Start-menu
; shortcut, and an uninstaller listed under Add/Remove Programs. scripts/package-windows.sh
; builds it and defines BUILD_NSH (version, marker name, icon), FILES_NSH (the files, one by
; one) and OUTFILE.

; A 64-bit installer for 64-bit programs: it sees the 64-bit registry and Program Files as they
; are, and runs under a Wine without its 32-bit half. Unicode, as every amd64 target is.
Target amd64-unicode
SetCompressor /SOLID lzma

!include "${BUILD_NSH}"
!include "${FILES_NSH}"

!define PUBLISHER "mapswitch developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\mapswitch"
!define UNINSTALLER "uninstall.exe"
!define SHORTCUT "$SMPROGRAMS\mapswitch.lnk"

Name "mapswitch ${VERSION}"
OutFile "${OUTFILE}"

!define MUI_ICON "${PROGRAM_ICON}"
!define MUI_UNICON "${PROGRAM_ICON}"
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR mapswitch
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh

!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\mapswitch.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE English

VIProductVersion "${VERSION}.0"
VIAddVersionKey ProductName "mapswitch"
VIAddVersionKey ProductVersion "${VERSION}"
VIAddVersionKey FileVersion "${VERSION}"
VIAddVersionKey CompanyName "${PUBLISHER}"
VIAddVersionKey FileDescription "mapswitch ${VERSION} setup"
VIAddVersionKey LegalCopyright "${PUBLISHER}"

Function .onInit
  ; MultiUser puts the default folder of the chosen mode into $INSTDIR, over a folder that /D
  ; gave: the user's choice is put back.
  StrCpy $0 $INSTDIR
  !insertmacro MULTIUSER_INIT
  ${If} $0 != ""
    StrCpy $INSTDIR $0
  ${EndIf}
FunctionEnd

Section "mapswitch" program
  SetOutPath "$INSTDIR"
  !insertmacro install_program_files
  ; Tells the program that it was installed: it then keeps its map packs and settings in the
  ; user's data folder, which the uninstaller leaves alone, even where it could write here.
  FileOpen $0 "$INSTDIR\${INSTALLED_MARKER}" w
  FileWrite $0 "This copy of mapswitch was installed by its setup program.$\r$\n"
  FileWrite $0 "It keeps its files in %LOCALAPPDATA%\mapswitch.$\r$\n"
  FileClose $0
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\mapswitch.exe"

  ; SHCTX is HKLM for a machine install, HKCU for a per-user one (MultiUser sets the context).
  WriteRegStr SHCTX "${UNINSTALL_KEY}" DisplayName "mapswitch"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" DisplayVersion "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" Publisher "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" DisplayIcon "$INSTDIR\mapswitch.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" InstallLocation "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" UninstallString '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" QuietUninstallString '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" NoModify 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" NoRepair 1
  SectionGetSize ${program} $0  ; in KiB, as the list expects
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" EstimatedSize $0
SectionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
  ; Whoever runs it, the uninstaller lies in the folder it removes: a per-user install is the one
  ; whose key in HKCU names this folder, any other a machine install.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" InstallLocation
  ${If} $0 == $INSTDIR
    SetShellVarContext current
  ${Else}
    SetShellVarContext all
  ${EndIf}
FunctionEnd

Section "Uninstall"
  ; Exactly what the installer put there, and the folder only if that leaves it empty: the user
  ; may have chosen a folder that holds other files. The map packs and settings lie in
  ; %LOCALAPPDATA%\mapswitch and stay.
  !insertmacro remove_program_files
  Delete "$INSTDIR\${INSTALLED_MARKER}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
