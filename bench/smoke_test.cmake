# Generates a small page twice, checks the generator is deterministic, runs one benchmark
# iteration on it and checks that every listing was read and the report lines are well formed.

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(page "${WORK_DIR}/page.html")

foreach(copy page.html again.html)
    execute_process(
        COMMAND "${PAGEGEN}" --listings 7 --next "https://auction.example/search?p=a&b=101"
                --out "${WORK_DIR}/${copy}"
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "kobelin_pagegen failed: ${status}")
    endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${page}" "${WORK_DIR}/again.html"
    RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
    message(FATAL_ERROR "the same options gave two different pages")
endif()

execute_process(COMMAND "${BENCH}" --iterations 1 "${page}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "kobelin_bench failed (${status}): ${errors}")
endif()
set(number "[0-9]+")
set(expected
    "^${page} rows=7 median_us=${number} min_us=${number} parse_only_median_us=${number}\npeak_rss_kb=${number}\n$")
if(NOT output MATCHES "${expected}")
    message(FATAL_ERROR "unexpected benchmark output:\n${output}")
endif()
