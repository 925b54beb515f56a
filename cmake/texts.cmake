# zephran_read_texts(HEADER): the texts src/texts/texts.h defines, as the
# variables zephran_text_NAME (the nine lists: their names, a blank between
# each two), for the build's steps that write them into other files.
# Semicolons in the texts stand as zephran_semicolon (ASCII 31), since
# CMake's lists would split at them.
string(ASCII 31 zephran_semicolon)

# A definition's value: string literals, and the macro of the results file's
# name, joined; escaped quotes and backslashes taken as themselves.
function(zephran_literal_value tokens out)
  string(REGEX MATCHALL "\"([^\"\\\\]|\\\\.)*\"|[A-Z_]+" parts "${tokens}")
  set(value "")
  foreach(part IN LISTS parts)
    if(part MATCHES "^\"(.*)\"$")
      string(REPLACE "\\\"" "\"" text "${CMAKE_MATCH_1}")
      string(REPLACE "\\n" "\n" text "${text}")
      string(REPLACE "\\\\" "\\" text "${text}")
      string(APPEND value "${text}")
    elseif(DEFINED zephran_macro_${part})
      string(APPEND value "${zephran_macro_${part}}")
    else()
      message(FATAL_ERROR "texts: ${part} is not a text of texts.h")
    endif()
  endforeach()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

macro(zephran_read_texts header_file)
  file(READ ${header_file} zephran_header)
  string(REPLACE ";" "${zephran_semicolon}" zephran_header "${zephran_header}")
  string(REGEX MATCHALL "#define [A-Z_]+ \"[^\"]*\"" zephran_macros "${zephran_header}")
  foreach(zephran_macro IN LISTS zephran_macros)
    string(REGEX MATCH "#define ([A-Z_]+) (.*)" _ "${zephran_macro}")
    zephran_literal_value("${CMAKE_MATCH_2}" zephran_macro_${CMAKE_MATCH_1})
  endforeach()
  set(zephran_literal "\"([^\"\\\\]|\\\\.)*\"")
  set(zephran_value "({[^}]*}|(${zephran_literal}|[A-Z_]+|[ \n])+)")
  string(REGEX MATCHALL "inline constexpr (char|const char\\*) [a-z0-9_]+\\[\\] = *${zephran_value}${zephran_semicolon}"
               zephran_definitions "${zephran_header}")
  foreach(zephran_definition IN LISTS zephran_definitions)
    string(REGEX MATCH "([a-z0-9_]+)\\[\\] = *(${zephran_value})${zephran_semicolon}" _ "${zephran_definition}")
    set(zephran_name ${CMAKE_MATCH_1})
    set(zephran_tokens "${CMAKE_MATCH_2}")
    if(zephran_tokens MATCHES "^{(.*)}")  # a table of texts
      string(REGEX MATCHALL "\"[^\"]*\"" zephran_entries "${CMAKE_MATCH_1}")
      string(REPLACE "\"" "" zephran_entries "${zephran_entries}")
      string(REPLACE ";" " " zephran_text_${zephran_name} "${zephran_entries}")
    else()
      zephran_literal_value("${zephran_tokens}" zephran_text_${zephran_name})
    endif()
  endforeach()
endmacro()
