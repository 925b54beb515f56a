# Copies a page written about the programs with the programs' own texts
# filled in from src/texts/texts.h, so that the page cannot say otherwise:
#   @name@        the text of that name (the nine lists: their names, a blank
#                 between each two)
#   @name(value)@ the text with value in place of its %s or %d
#   @name(a,b,..)@ the text with a, b, .. in place of its %s and %d in turn
# each as it stands on its row: without the line ends and blanks around it.
#   cmake -DTEXTS=texts.h -DINPUT=.. -DOUTPUT=.. -P fill-texts.cmake
# A name the header does not define stops the build.
include(${CMAKE_CURRENT_LIST_DIR}/texts.cmake)
zephran_read_texts(${TEXTS})

# The first %s or %d of the variable text_var replaced by value.
function(zephran_fill_next text_var value)
  string(REGEX MATCH "^[^%]*(%[^sd][^%]*)*%[sd]" head "${${text_var}}")
  if(head STREQUAL "")
    message(FATAL_ERROR "fill-texts: ${INPUT} gives more values than its text has places")
  endif()
  string(LENGTH "${head}" length)
  math(EXPR kept "${length} - 2")
  string(SUBSTRING "${${text_var}}" 0 ${kept} before)
  string(SUBSTRING "${${text_var}}" ${length} -1 after)
  set(${text_var} "${before}${value}${after}" PARENT_SCOPE)
endfunction()

file(READ ${INPUT} page)
string(REGEX MATCHALL "@[a-z0-9_]+(\\([^)@]*\\))?@" uses "${page}")
list(REMOVE_DUPLICATES uses)
foreach(use IN LISTS uses)
  string(REGEX MATCH "@([a-z0-9_]+)(\\(([^)@]*)\\))?@" _ "${use}")
  set(name ${CMAKE_MATCH_1})
  if(NOT DEFINED zephran_text_${name})
    message(FATAL_ERROR "fill-texts: ${INPUT} names ${name}, which ${TEXTS} does not define")
  endif()
  set(text "${zephran_text_${name}}")
  string(REPLACE "," ";" values "${CMAKE_MATCH_3}")
  foreach(value IN LISTS values)
    zephran_fill_next(text "${value}")
  endforeach()
  string(STRIP "${text}" text)
  string(REPLACE "${zephran_semicolon}" ";" text "${text}")
  string(REPLACE "${use}" "${text}" page "${page}")
endforeach()
file(WRITE ${OUTPUT} "${page}")
