# Copies a page written about the programs with the programs' own texts
# filled in from src/texts/texts.h, so that the page cannot say otherwise:
#   @name@        the text of that name (the nine lists: their names, a blank
#                 between each two)
#   @name(value)@ the text with value in place of its %s or %d
# each as it stands on its row: without the line ends and blanks around it.
#   cmake -DTEXTS=texts.h -DINPUT=.. -DOUTPUT=.. -P fill-texts.cmake
# A name the header does not define stops the build.
include(${CMAKE_CURRENT_LIST_DIR}/texts.cmake)
zephran_read_texts(${TEXTS})

file(READ ${INPUT} page)
string(REGEX MATCHALL "@[a-z0-9_]+(\\([^)@]*\\))?@" uses "${page}")
list(REMOVE_DUPLICATES uses)
foreach(use IN LISTS uses)
  string(REGEX MATCH "@([a-z0-9_]+)(\\(([^)@]*)\\))?@" _ "${use}")
  set(name ${CMAKE_MATCH_1})
  if(NOT DEFINED zephran_text_${name})
    message(FATAL_ERROR "fill-texts: ${INPUT} names ${name}, which ${TEXTS} does not define")
  endif()
  string(REGEX REPLACE "%[sd]" "${CMAKE_MATCH_3}" text "${zephran_text_${name}}")
  string(STRIP "${text}" text)
  string(REPLACE "${zephran_semicolon}" ";" text "${text}")
  string(REPLACE "${use}" "${text}" page "${page}")
endforeach()
file(WRITE ${OUTPUT} "${page}")
