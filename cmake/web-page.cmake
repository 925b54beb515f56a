# The programs of the web page, as JavaScript modules with their WebAssembly
# inside: zephran, which runs in the page's terminal from the nine lists
# embedded in its file system, and zephran-lists, which the page runs on a
# dictionary the user gives it.
set(ZEPHRAN_WEB_LISTS "" CACHE PATH "Folder of the nine word lists the page starts with")
if(NOT ZEPHRAN_WEB_LISTS)
  message(FATAL_ERROR "Give the folder of the page's word lists: -DZEPHRAN_WEB_LISTS=DIR (scripts/web does)")
endif()

# Both programs are modules the page makes a fresh instance of for each
# run, reaching into its file system before it calls main; the list builder
# runs in a worker of the page.
set(zephran_web_module -sMODULARIZE=1 -sSINGLE_FILE=1 -sEXIT_RUNTIME=1 -sINVOKE_RUN=0
                       -sEXPORTED_RUNTIME_METHODS=FS,callMain)

# One thread: a wait for a key suspends the program until the page has one.
# The page may replace its lists before it calls main.
target_link_options(zephran PRIVATE ${zephran_web_module} -sENVIRONMENT=web -sASYNCIFY -sEXPORT_NAME=Zephran
                    "SHELL:--embed-file ${ZEPHRAN_WEB_LISTS}@/zephran")
set_target_properties(zephran PROPERTIES SUFFIX .js)
set_property(TARGET zephran APPEND PROPERTY LINK_DEPENDS ${ZEPHRAN_WEB_LISTS}/bigwords)

# The page's script with the programs' list names filled in; scripts/web
# puts it into the page.
zephran_fill_texts(${PROJECT_SOURCE_DIR}/src/screens/web/page.js ${CMAKE_BINARY_DIR}/page.js)
add_custom_target(zephran-page-script ALL DEPENDS ${CMAKE_BINARY_DIR}/page.js)

# The builder's refusals are exceptions it catches; a large dictionary
# needs room beyond the first memory.
target_compile_options(zephran-lists PRIVATE -fexceptions)
target_link_options(zephran-lists PRIVATE ${zephran_web_module} -sENVIRONMENT=worker -fexceptions
                    -sEXPORT_NAME=ZephranLists -sALLOW_MEMORY_GROWTH=1)
set_target_properties(zephran-lists PROPERTIES SUFFIX .js)

# The line scanner's SIMD kernel: SSSE3 intrinsics, which emscripten maps
# onto WebAssembly SIMD.
target_compile_options(zephran_data PRIVATE -msimd128 -mssse3)
