# How the sources are compiled. A source is small beside the headers it includes (the engine's,
# GoogleTest's, Qt's), and in the sanitized debug tree each one also generates, instruments and
# describes in debug information its own copy of every inline function it uses. Compiling a
# target's sources in batches, one translation unit each, pays for those once per batch instead
# of once per file. So names local to a source file must be distinct within its target, and a
# source must not leave macros or using-directives that change the files batched after it.
#
# The optimised tree compiles file by file: the benchmarks measure it, and a batch would let the
# optimiser inline across files that the program keeps apart.
if(KORALIND_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
  # Inside a batch every source is an included file, so a class a source defines with members of
  # its own file-local types is reported as if a header defined it. The file-by-file tree still
  # reports the real case.
  add_compile_options(
    "$<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:GNU>>:-Wno-subobject-linkage>")
endif()
