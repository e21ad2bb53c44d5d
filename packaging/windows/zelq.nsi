; Instalador do Testador de Balanças ZELQ (makensis, a partir do CMake).
; Definidos na linha de comando: ALVO (x86-unicode ou amd64-unicode), VERSAO,
; BIN (a pasta dos programas compilados), LEIAME e SAIDA.
Unicode true
Target ${ALVO}
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"
!include "StrFunc.nsh"
${StrStr}

!define NOME "Testador de Balanças ZELQ"
!define CHAVE "Software\Microsoft\Windows\CurrentVersion\Uninstall\ZELQ"
; O serviço registrado pelo zelq-servidor.exe --instalar-servico.
!define SERVICO "ZELQServidor"
!define CHAVE_SERVICO "SYSTEM\CurrentControlSet\Services\${SERVICO}"

Name "${NOME}"
OutFile "${SAIDA}"
; Os programas são de 32 bits (a PcScale.dll do fabricante também): "Arquivos de
; Programas (x86)" num Windows de 64 bits.
InstallDir "$PROGRAMFILES32\ZELQ"
InstallDirRegKey HKLM "${CHAVE}" "InstallLocation"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show
BrandingText "ZELQ ${VERSAO}"
VIProductVersion "${VERSAO}.0"
VIAddVersionKey /LANG=1046 "ProductName" "${NOME}"
VIAddVersionKey /LANG=1046 "FileDescription" "Instalador do ${NOME}"
VIAddVersionKey /LANG=1046 "FileVersion" "${VERSAO}"
VIAddVersionKey /LANG=1046 "CompanyName" "ZELQ"
VIAddVersionKey /LANG=1046 "LegalCopyright" "ZELQ"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\zelq.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Abrir o ${NOME}"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"

; O tamanho da PcScale.dll simulada que este instalador pôs na pasta: a que tem
; outro tamanho é a do fabricante, que a loja pôs ali, e nunca é trocada nem
; apagada.
Var TamanhoDaNossa

; Entra o caminho na pilha, sai o tamanho (-1 sem arquivo); uma cópia para o
; desinstalador, que só chama funções "un.".
!macro FuncaoTamanho prefixo
Function ${prefixo}TamanhoDoArquivo
  Exch $0
  Push $1
  ClearErrors
  FileOpen $1 $0 r
  ${If} ${Errors}
    StrCpy $0 -1
  ${Else}
    FileSeek $1 0 END $0
    FileClose $1
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd
!macroend
!insertmacro FuncaoTamanho ""
!insertmacro FuncaoTamanho "un."

; Um serviço já registrado (de uma instalação anterior) para antes de os arquivos
; serem trocados e volta depois, com as opções que o administrador deu.
Var ServicoRegistrado

Section "ZELQ" SecPrincipal
  SectionIn RO
  SetShellVarContext all
  ClearErrors
  ReadRegStr $ServicoRegistrado HKLM "${CHAVE_SERVICO}" "ImagePath"
  ${If} $ServicoRegistrado != ""
    DetailPrint "Parando o serviço ${SERVICO} para trocar os arquivos..."
    nsExec::ExecToLog '"$SYSDIR\net.exe" stop ${SERVICO}'
    Pop $0
  ${EndIf}
  SetOutPath "$INSTDIR"
  File "${BIN}\zelq.exe"
  File "${BIN}\zelq-ler.exe"
  File "${BIN}\zelq-servidor.exe"
  File "${BIN}\zelq-loja.exe"
  File "/oname=LEIAME.md" "${LEIAME}"

  ; A biblioteca simulada só entra onde não há uma, ou onde a que há é a nossa
  ; de uma instalação anterior.
  ReadRegStr $TamanhoDaNossa HKLM "${CHAVE}" "TamanhoPcScaleSimulada"
  Push "$INSTDIR\PcScale.dll"
  Call TamanhoDoArquivo
  Pop $0
  ${If} $0 == -1
  ${OrIf} $0 == $TamanhoDaNossa
    File "${BIN}\PcScale.dll"
    Push "$INSTDIR\PcScale.dll"
    Call TamanhoDoArquivo
    Pop $TamanhoDaNossa
  ${Else}
    DetailPrint "PcScale.dll do fabricante mantida."
    StrCpy $TamanhoDaNossa ""
  ${EndIf}

  WriteUninstaller "$INSTDIR\desinstalar.exe"
  CreateShortCut "$SMPROGRAMS\${NOME}.lnk" "$INSTDIR\zelq.exe" "" "$INSTDIR\zelq.exe" 0 \
    SW_SHOWNORMAL "" "${NOME}"

  WriteRegStr HKLM "${CHAVE}" "DisplayName" "${NOME}"
  WriteRegStr HKLM "${CHAVE}" "DisplayVersion" "${VERSAO}"
  WriteRegStr HKLM "${CHAVE}" "Publisher" "ZELQ"
  WriteRegStr HKLM "${CHAVE}" "DisplayIcon" "$INSTDIR\zelq.exe"
  WriteRegStr HKLM "${CHAVE}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${CHAVE}" "UninstallString" '"$INSTDIR\desinstalar.exe"'
  WriteRegStr HKLM "${CHAVE}" "QuietUninstallString" '"$INSTDIR\desinstalar.exe" /S'
  WriteRegStr HKLM "${CHAVE}" "TamanhoPcScaleSimulada" "$TamanhoDaNossa"
  WriteRegDWORD HKLM "${CHAVE}" "NoModify" 1
  WriteRegDWORD HKLM "${CHAVE}" "NoRepair" 1
  WriteRegDWORD HKLM "${CHAVE}" "EstimatedSize" 8192
SectionEnd

; /ORIGENS=https://pdv.exemplo,https://outro.exemplo grava ORIGENS no ZELQ.INI da
; máquina; /POLITICA põe essas origens na política do Chrome, do Edge e do Chromium
; (a permissão de rede local sem perguntar ao operador), tirada de novo ao desinstalar.
Var Origens
Var Politica
Section "-Origens e política dos navegadores"
  ${If} $Origens != ""
    DetailPrint "Gravando ORIGENS no ZELQ.INI da máquina..."
    nsExec::ExecToLog '"$INSTDIR\zelq-servidor.exe" --gravar-origens "$Origens"'
    Pop $0
    ${If} $0 != 0
      DetailPrint "ORIGENS não foi gravada (saída $0)."
      SetErrorLevel 2
    ${EndIf}
  ${EndIf}
  ${If} $Politica == "1"
    DetailPrint "Gravando a política dos navegadores para as ORIGENS..."
    nsExec::ExecToLog '"$INSTDIR\zelq-servidor.exe" --politica-dos-navegadores'
    Pop $0
    ${If} $0 != 0
      DetailPrint "A política não foi gravada (saída $0)."
      SetErrorLevel 2
    ${EndIf}
  ${EndIf}
SectionEnd

; Desligado por padrão; /SERVICO o liga numa instalação silenciosa.
Section /o "Servidor de peso (serviço do Windows)" SecServico
  ${If} $ServicoRegistrado == ""
    DetailPrint "Instalando o serviço ${SERVICO}..."
    nsExec::ExecToLog '"$INSTDIR\zelq-servidor.exe" --instalar-servico'
    Pop $0
    ${If} $0 != 0
      DetailPrint "O serviço não foi instalado (saída $0)."
      SetErrorLevel 2
    ${EndIf}
  ${EndIf}
SectionEnd

Section "-Volta do serviço"
  ${If} $ServicoRegistrado != ""
    DetailPrint "Iniciando o serviço ${SERVICO}..."
    nsExec::ExecToLog '"$SYSDIR\net.exe" start ${SERVICO}'
    Pop $0
  ${EndIf}
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecPrincipal} "A janela, o zelq-ler, o zelq-servidor e o zelq-loja."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecServico} \
    "O zelq-servidor como serviço do Windows: começa com a máquina, antes de alguém entrar, \
    com a configuração em %ProgramData%\ZELQ\ZELQ.INI."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/SERVICO" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecServico}
  ${EndIf}
  ; O GetOptions corta o valor no próximo "/", e toda origem tem "//": o valor vai
  ; do "=" ao primeiro espaço.
  StrCpy $Origens ""
  ${StrStr} $R1 $R0 "/ORIGENS="
  ${If} $R1 != ""
    StrCpy $R1 $R1 "" 9
    StrCpy $R2 0
    ${Do}
      StrCpy $R3 $R1 1 $R2
      ${If} $R3 == ""
      ${OrIf} $R3 == " "
        ${ExitDo}
      ${EndIf}
      IntOp $R2 $R2 + 1
    ${Loop}
    StrCpy $Origens $R1 $R2
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/POLITICA" $R1
  ${IfNot} ${Errors}
    StrCpy $Politica "1"
  ${EndIf}
  ; Já instalado: o componente aparece marcado.
  ReadRegStr $R2 HKLM "${CHAVE_SERVICO}" "ImagePath"
  ${If} $R2 != ""
    !insertmacro SelectSection ${SecServico}
  ${EndIf}
FunctionEnd

; Sai o que o instalador pôs, com o serviço; ficam os ZELQ.INI (o do usuário em
; %APPDATA%\ZELQ, o da máquina em %ProgramData%\ZELQ, ou um que a loja pôs nesta
; pasta) e a PcScale.dll do fabricante.
Section "Uninstall"
  SetShellVarContext all
  ReadRegStr $0 HKLM "${CHAVE_SERVICO}" "ImagePath"
  ${If} $0 != ""
    DetailPrint "Removendo o serviço ${SERVICO}..."
    nsExec::ExecToLog '"$INSTDIR\zelq-servidor.exe" --remover-servico'
    Pop $0
  ${EndIf}
  ; Só as origens que o instalador pôs na política saem; as do administrador ficam.
  nsExec::ExecToLog '"$INSTDIR\zelq-servidor.exe" --remover-politica-dos-navegadores'
  Pop $0
  Delete "$INSTDIR\zelq.exe"
  Delete "$INSTDIR\zelq-ler.exe"
  Delete "$INSTDIR\zelq-servidor.exe"
  Delete "$INSTDIR\zelq-loja.exe"
  Delete "$INSTDIR\LEIAME.md"
  ReadRegStr $TamanhoDaNossa HKLM "${CHAVE}" "TamanhoPcScaleSimulada"
  Push "$INSTDIR\PcScale.dll"
  Call un.TamanhoDoArquivo
  Pop $0
  ${If} $TamanhoDaNossa != ""
  ${AndIf} $0 == $TamanhoDaNossa
    Delete "$INSTDIR\PcScale.dll"
  ${ElseIf} $0 != -1
    DetailPrint "PcScale.dll do fabricante mantida."
  ${EndIf}
  Delete "$SMPROGRAMS\${NOME}.lnk"
  Delete "$INSTDIR\desinstalar.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${CHAVE}"
SectionEnd
