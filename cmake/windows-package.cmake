# The Windows zip: both programs, the nine default word lists beside them,
# and the README for Windows users, the licence and the dictionary's notice
# as Windows text files.
# Unzipped, the folder is where the program runs: a double click on
# zephran.exe starts it there.

# Each program's resources: the manifest (UTF-8 names, long paths, Windows
# 10 and 11), ZEPHRAN's icon, made from its drawing, and a version that
# says what the program is.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(zephran_windows_source ${PROJECT_SOURCE_DIR}/packaging/windows)
set(zephran_icon ${CMAKE_BINARY_DIR}/resources/zephran.ico)
add_custom_command(
  OUTPUT ${zephran_icon}
  COMMAND ${Python3_EXECUTABLE} ${zephran_windows_source}/make_icon.py ${zephran_windows_source}/zephran-icon.txt
          ${zephran_icon}
  DEPENDS ${zephran_windows_source}/make_icon.py ${zephran_windows_source}/zephran-icon.txt
  COMMENT "Drawing ZEPHRAN's icon"
  VERBATIM)
# The programs are made in folders of their own, which see the icon's
# command only through a target.
add_custom_target(zephran-icon DEPENDS ${zephran_icon})
function(zephran_windows_resources target description)
  set(ZEPHRAN_RC_NAME ${target})
  set(ZEPHRAN_RC_FILE ${target}.exe)
  set(ZEPHRAN_RC_DESCRIPTION ${description})
  set(ZEPHRAN_RC_MANIFEST ${zephran_windows_source}/zephran.manifest)
  set(ZEPHRAN_RC_ICON ${zephran_icon})
  set(rc ${CMAKE_BINARY_DIR}/resources/${target}.rc)
  configure_file(${zephran_windows_source}/program.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  add_dependencies(${target} zephran-icon)
  set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS
                              "${zephran_icon};${ZEPHRAN_RC_MANIFEST}")
  # The Windows the README names as the least: Windows 10.
  target_link_options(${target} PRIVATE -Wl,--major-subsystem-version,10,--minor-subsystem-version,0
                      -Wl,--major-os-version,10,--minor-os-version,0)
endfunction()
zephran_windows_resources(zephran "ZEPHRAN, unscrambles words")
zephran_windows_resources(zephran-lists "ZEPHRAN's word list builder")

set(ZEPHRAN_DICTIONARY /usr/share/dict/american-english
    CACHE FILEPATH "Dictionary the default word lists are built from")
set(ZEPHRAN_DICTIONARY_COPYRIGHT /usr/share/doc/wamerican/copyright
    CACHE FILEPATH "Copyright notice of that dictionary, shipped beside the lists")

set(zephran_staging ${CMAKE_BINARY_DIR}/install-files)

# The lists are built by the freshly built zephran-lists.exe, under Wine.
list(TRANSFORM zephran_word_list_names PREPEND ${zephran_staging}/lists/ OUTPUT_VARIABLE zephran_word_list_files)
add_custom_command(
  OUTPUT ${zephran_word_list_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${zephran_staging}/lists
  COMMAND zephran-lists --output ${zephran_staging}/lists ${ZEPHRAN_DICTIONARY}
  DEPENDS zephran-lists ${ZEPHRAN_DICTIONARY}
  COMMENT "Building the default word lists from ${ZEPHRAN_DICTIONARY}"
  VERBATIM)

set(zephran_text_files)
function(zephran_windows_text source name)
  add_custom_command(
    OUTPUT ${zephran_staging}/text/${name}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${source} -DOUTPUT=${zephran_staging}/text/${name} -P
            ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    VERBATIM)
  set(zephran_text_files ${zephran_text_files} ${zephran_staging}/text/${name} PARENT_SCOPE)
endfunction()

add_custom_command(
  OUTPUT ${zephran_staging}/copyright
  COMMAND ${CMAKE_COMMAND} -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE -DDICTIONARY=${ZEPHRAN_DICTIONARY}
          -DDICTIONARY_COPYRIGHT=${ZEPHRAN_DICTIONARY_COPYRIGHT} "-DLISTS_DIR=this folder"
          -DOUTPUT=${zephran_staging}/copyright -P ${PROJECT_SOURCE_DIR}/cmake/copyright.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${ZEPHRAN_DICTIONARY_COPYRIGHT} ${PROJECT_SOURCE_DIR}/cmake/copyright.cmake
  VERBATIM)
# The README's messages and list names are the programs' own.
zephran_fill_texts(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${zephran_staging}/README.filled.txt)
zephran_windows_text(${zephran_staging}/README.filled.txt README.txt)
zephran_windows_text(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt)
zephran_windows_text(${zephran_staging}/copyright COPYRIGHT.txt)

add_custom_target(zephran-install-files ALL DEPENDS ${zephran_word_list_files} ${zephran_text_files})

install(TARGETS zephran zephran-lists RUNTIME DESTINATION .)
install(FILES ${zephran_word_list_files} ${zephran_text_files} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME zephran)
set(CPACK_PACKAGE_VENDOR "The ZEPHRAN developers")
set(CPACK_PACKAGE_FILE_NAME zephran-${PROJECT_VERSION}-windows-x86_64)
# The files at the zip's top: Explorer's "Extract All" makes the folder,
# named as the zip is, and one inside it would nest.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
