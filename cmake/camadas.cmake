# Checks the direction of the layers in the sources (run by ctest):
# - operations (src/<subsystem>/*.cpp|h, the tool registrations included) are QtCore
#   only: no QtWidgets, QtGui or QtPrintSupport header, by module path or by class
#   name, and no screen header (".../ui/...");
# - operations outside the shell never include the shell ("app/...");
# - comum includes nothing above itself.
# A static library does not make a wrong include a link error, so it is checked here.
# Arguments: -DFONTES=<src> -DQT_PROIBIDOS=<dirs;...> -DQT_PERMITIDOS=<dirs;...>
cmake_minimum_required(VERSION 3.25)

set(subsistemas comum markdown app pdf evidence legal fiscal banking office help)
set(erros "")

function(existe_em dirs nome saida)
  set(${saida} FALSE PARENT_SCOPE)
  foreach(d IN LISTS dirs)
    if(EXISTS "${d}/${nome}" AND NOT IS_DIRECTORY "${d}/${nome}")
      set(${saida} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

foreach(s IN LISTS subsistemas)
  file(GLOB arquivos "${FONTES}/${s}/*.cpp" "${FONTES}/${s}/*.h")
  foreach(arq IN LISTS arquivos)
    get_filename_component(nome_arq "${arq}" NAME)
    string(REGEX MATCH "^ferramentas?_" registro "${nome_arq}")
    file(STRINGS "${arq}" linhas REGEX "^[ \t]*#[ \t]*include")
    foreach(l IN LISTS linhas)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" inc "${l}")
      set(motivo "")
      if(inc MATCHES "^(QtWidgets|QtGui|QtPrintSupport|QtOpenGLWidgets)/")
        set(motivo "cabeçalho de tela do Qt")
      elseif(inc MATCHES "^[Qq][A-Za-z0-9_]*(\\.h)?$")
        existe_em("${QT_PERMITIDOS}" "${inc}" permitido)
        existe_em("${QT_PROIBIDOS}" "${inc}" proibido)
        if(proibido AND NOT permitido)
          set(motivo "cabeçalho de tela do Qt")
        endif()
      elseif(inc MATCHES "(^|/)ui/")
        set(motivo "cabeçalho de tela")
      elseif(s STREQUAL "comum" AND inc MATCHES "^(markdown|app|pdf|evidence|legal|fiscal|banking|office|help)/")
        set(motivo "comum não depende de um subsistema")
      elseif(NOT s STREQUAL "app" AND NOT registro AND inc MATCHES "^app/")
        set(motivo "uma operação não depende do aplicativo")
      endif()
      if(motivo)
        file(RELATIVE_PATH rel "${FONTES}/.." "${arq}")
        list(APPEND erros "${rel}: #include ${inc} (${motivo})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(erros)
  list(JOIN erros "\n" texto)
  message(FATAL_ERROR "Inclusões fora das camadas:\n${texto}")
endif()
