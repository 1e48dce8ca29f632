# Read by cpack as it starts. Without a SOURCE_DATE_EPOCH of the caller's, the files in a
# package are dated as of the commit it is made from, not the hour of packing, so that the same
# commit packs into the same bytes.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    execute_process(COMMAND git -C "${CPACK_KOBELIN_SOURCE_DIR}" log -1 --format=%ct
        OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
        RESULT_VARIABLE git_failed)
    if(git_failed EQUAL 0 AND commit_time)
        set(ENV{SOURCE_DATE_EPOCH} "${commit_time}")
    endif()
endif()
