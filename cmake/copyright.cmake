# Writes the package's copyright notice: the licence of our code, then the
# notice of the dictionary that the default word lists are derived from.
#   cmake -DLICENSE=.. -DDICTIONARY=.. -DDICTIONARY_COPYRIGHT=.. -DLISTS_DIR=.. -DOUTPUT=.. -P copyright.cmake
file(READ ${LICENSE} ours)
file(READ ${DICTIONARY_COPYRIGHT} theirs)
file(WRITE ${OUTPUT}
     "ZEPHRAN\n\n"
     "The programs, scripts and documents of ZEPHRAN are under the MIT licence:\n\n"
     "${ours}\n"
     "The word lists in ${LISTS_DIR} are derived from ${DICTIONARY},\n"
     "of Debian's wamerican package, whose copyright notice follows unchanged.\n\n"
     "${theirs}")
