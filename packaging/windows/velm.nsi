; The Windows installer of Velm, made by scripts/windows-build.sh:
;   makensis -DVERSION=2.0 -DSTAGE=<build>/stage -DOUTFILE=<build>/velm-setup-2.0.exe velm.nsi
; STAGE holds Velm/ (the programs with everything they load), config/ (the configuration files
; shipped) and install.nsh / uninstall.nsh (the lists of the files of Velm/).
; Installs into Program Files\Velm for all users, with the configuration files beside the
; programs (they read them from there), Start-menu shortcuts and an uninstaller. Silent with /S.
; The uninstaller leaves the configuration files an administrator has edited.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

!define PRODUCT "Velm"
!define PUBLISHER "Norvisoft"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velm"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Velm"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PUBLISHER} ${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1049 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1049 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка телефонного справочника Velm"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "${PUBLISHER}"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

; A configuration file is put in place only where there is none: an administrator's edited
; file survives a reinstallation or an upgrade.
!macro ConfigFile NAME
  ${IfNot} ${FileExists} "$INSTDIR\${NAME}"
    File "${STAGE}\config\${NAME}"
  ${EndIf}
!macroend

Section "Velm" SecVelm
  SectionIn RO
  SetOutPath "$INSTDIR"
  !include "${STAGE}\install.nsh"

  SetOutPath "$INSTDIR"
  !insertmacro ConfigFile "Velm.config"
  !insertmacro ConfigFile "VelmAdm.config"
  !insertmacro ConfigFile "velm-install.conf"
  !insertmacro ConfigFile "velm.reg"
  ; VelmAdm.config holds a database administrator's password: administrators and the system
  ; only. (Where icacls is missing the file keeps the folder's rights: read by every user.)
  nsExec::Exec '"$SYSDIR\icacls.exe" "$INSTDIR\VelmAdm.config" /inheritance:r /grant:r *S-1-5-32-544:(F) *S-1-5-18:(F)'
  Pop $0

  CreateDirectory "$SMPROGRAMS\Velm"
  CreateShortcut "$SMPROGRAMS\Velm\Velm.lnk" "$INSTDIR\velm.exe" "" "$INSTDIR\velm.exe" 0
  CreateShortcut "$SMPROGRAMS\Velm\VelmAdm.lnk" "$INSTDIR\velmadm.exe" "" "$INSTDIR\velmadm.exe" 0
  CreateShortcut "$SMPROGRAMS\Velm\VelmOption.lnk" "$INSTDIR\velmoption.exe" "" "$INSTDIR\velmoption.exe" 0
  CreateShortcut "$SMPROGRAMS\Velm\Удалить Velm.lnk" "$INSTDIR\uninstall.exe"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} — телефонный справочник"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\velm.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; $R0 = 1 when the files $R1 and $R2 hold the same bytes, else 0.
Function un.SameFile
  StrCpy $R0 0
  FileOpen $R3 "$R1" r
  IfErrors done
  FileOpen $R4 "$R2" r
  IfErrors close1
  loop:
    ClearErrors
    FileReadByte $R3 $R5
    IfErrors end1
    FileReadByte $R4 $R6
    IfErrors close2
    StrCmp $R5 $R6 loop close2
  end1:
    ClearErrors
    FileReadByte $R4 $R6
    IfErrors 0 close2
    StrCpy $R0 1
  close2:
    FileClose $R4
  close1:
    FileClose $R3
  done:
    ClearErrors
FunctionEnd

; A configuration file as shipped goes; one an administrator changed stays, with the folder.
!macro RemoveConfigFileUnlessEdited NAME
  SetOutPath "$PLUGINSDIR\shipped"
  File "${STAGE}\config\${NAME}"
  StrCpy $R1 "$INSTDIR\${NAME}"
  StrCpy $R2 "$PLUGINSDIR\shipped\${NAME}"
  Call un.SameFile
  ${If} $R0 == 1
    Delete "$INSTDIR\${NAME}"
  ${Else}
    DetailPrint "Изменённый файл настроек оставлен: $INSTDIR\${NAME}"
  ${EndIf}
!macroend

Section "Uninstall"
  InitPluginsDir
  !insertmacro RemoveConfigFileUnlessEdited "Velm.config"
  !insertmacro RemoveConfigFileUnlessEdited "VelmAdm.config"
  !insertmacro RemoveConfigFileUnlessEdited "velm-install.conf"
  !insertmacro RemoveConfigFileUnlessEdited "velm.reg"
  SetOutPath "$TEMP"

  !include "${STAGE}\uninstall.nsh"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\Velm\Velm.lnk"
  Delete "$SMPROGRAMS\Velm\VelmAdm.lnk"
  Delete "$SMPROGRAMS\Velm\VelmOption.lnk"
  Delete "$SMPROGRAMS\Velm\Удалить Velm.lnk"
  RMDir "$SMPROGRAMS\Velm"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
