# Runs inside CTest, before the tests start: registers the cases of one GoogleTest program as one
# CTest test per test source file. Each runs the program once, filtered to that file's cases, so
# the suite pays one process start per file instead of one per case while files still run in
# parallel; a failing case is named in the program's output.
#
# The cases come from the program itself (--gtest_list_tests with JSON output, which gives the
# file of every case), so parameterised and typed tests count wherever they are instantiated,
# and the list is rebuilt whenever the program is newer than it.

# build_dir is where the compiler ran: a source file named relative to it (as a compiler cache
# that rewrites paths leaves __FILE__) is found from there.
function(koralind_tests_by_file program name source_dir list_file build_dir)
    if(NOT EXISTS "${program}")
        add_test("${name}_NOT_BUILT" "${name}_NOT_BUILT")
        return()
    endif()
    set(registry "${list_file}.cmake")
    if(NOT EXISTS "${registry}" OR "${program}" IS_NEWER_THAN "${registry}")
        koralind_write_test_registry("${program}" "${name}" "${source_dir}" "${list_file}"
                                     "${registry}" "${build_dir}")
    endif()
    include("${registry}")
endfunction()

function(koralind_write_test_registry program name source_dir list_file registry build_dir)
    execute_process(COMMAND "${program}" --gtest_list_tests "--gtest_output=json:${list_file}"
                    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${name}: listing its tests failed (${result}): ${errors}")
    endif()
    file(READ "${list_file}" json)

    # The full case names of each source file, in the program's order.
    set(files "")
    string(JSON suite_count LENGTH "${json}" testsuites)
    if(suite_count EQUAL 0)
        file(WRITE "${registry}" "")
        return()
    endif()
    math(EXPR last_suite "${suite_count} - 1")
    foreach(i RANGE ${last_suite})
        string(JSON suite GET "${json}" testsuites ${i})
        string(JSON suite_name GET "${suite}" name)
        string(JSON case_count LENGTH "${suite}" testsuite)
        math(EXPR last_case "${case_count} - 1")
        foreach(j RANGE ${last_case})
            string(JSON case GET "${suite}" testsuite ${j})
            string(JSON case_name GET "${case}" name)
            string(JSON case_file GET "${case}" file)
            get_filename_component(case_file "${case_file}" ABSOLUTE BASE_DIR "${build_dir}")
            string(MAKE_C_IDENTIFIER "${case_file}" key)
            if(NOT DEFINED cases_${key})
                list(APPEND files "${case_file}")
                set(cases_${key} "")
            endif()
            list(APPEND cases_${key} "${suite_name}.${case_name}")
        endforeach()
    endforeach()

    set(content "")
    foreach(case_file IN LISTS files)
        string(MAKE_C_IDENTIFIER "${case_file}" key)
        file(RELATIVE_PATH relative "${source_dir}" "${case_file}")
        string(REGEX REPLACE "\\.[^./]*$" "" relative "${relative}")
        list(JOIN cases_${key} ":" filter)
        string(APPEND content
               "add_test([==[${name}/${relative}]==] [==[${program}]==] "
               "[==[--gtest_filter=${filter}]==])\n"
               "set_tests_properties([==[${name}/${relative}]==] PROPERTIES "
               "LABELS [==[${name}]==] ENVIRONMENT [==[QT_QPA_PLATFORM=offscreen]==])\n")
    endforeach()
    file(WRITE "${registry}" "${content}")
endfunction()
