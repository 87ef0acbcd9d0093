# How the programs are linked. The test programs carry AddressSanitizer and full debug
# information (a few hundred MB each), and GNU ld spends most of a rebuild's link time reading
# them: lld links them in a third of its CPU time, gold in half. The layers' static libraries are
# thin archives, which name their object files instead of copying them.
include(CheckLinkerFlag)

foreach(linker IN ITEMS lld gold)
  check_linker_flag(CXX "-fuse-ld=${linker}" KORALIND_LINKER_${linker})
  if(KORALIND_LINKER_${linker})
    add_link_options("-fuse-ld=${linker}")
    break()
  endif()
endforeach()

foreach(language IN ITEMS C CXX)
  set(CMAKE_${language}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${language}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
endforeach()
