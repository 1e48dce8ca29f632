# What a Debian package must carry besides the program, made from the project's own files so
# that each fact is written down once: the changelog in Debian's format from CHANGELOG.md, and
# the copyright file in Debian's machine-readable format from LICENSE.

# Reads CHANGELOG.md, whose "## <version> (<YYYY-MM-DD>)" headings open the entries, newest
# first, and whose list items are the changes. Sets, in the caller's scope, KOBELIN_CHANGELOG
# (Debian's format), KOBELIN_RELEASES (AppStream's release elements) and KOBELIN_RELEASE_DATE
# (the newest entry's date). The newest entry must be for the project's version: a package
# whose changelog does not name it would say the version was never released.
function(kobelin_read_changelog markdown maintainer)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${markdown})
    file(STRINGS ${markdown} lines ENCODING UTF-8)
    set(changelog "")
    set(releases "")
    set(trailer "")
    set(newest "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^## ([0-9][0-9A-Za-z.+~]*) \\(([0-9]+-[0-9]+-[0-9]+)\\)$")
            set(version ${CMAKE_MATCH_1})
            set(date ${CMAKE_MATCH_2})
            if(NOT newest)
                set(newest ${version})
                set(newest_date ${date})
            endif()
            # Noon UTC, so that the date reads the same in every time zone people live in.
            execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C
                date -u -R -d "${date} 12:00:00"
                OUTPUT_VARIABLE stamp OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
            string(APPEND changelog "${trailer}kobelin (${version}) unstable; urgency=medium\n\n")
            set(trailer "\n -- ${maintainer}  ${stamp}\n\n")
            string(APPEND releases "    <release version=\"${version}\" date=\"${date}\"/>\n")
        elseif(line MATCHES "^## ")
            message(FATAL_ERROR "${markdown}: a heading that is not \"## <version> (<YYYY-MM-DD>)\": ${line}")
        elseif(newest AND line MATCHES "^- (.*)")
            string(APPEND changelog "  * ${CMAKE_MATCH_1}\n")
        elseif(newest AND NOT line STREQUAL "")
            string(APPEND changelog "  ${line}\n")
        endif()
    endforeach()
    if(NOT newest STREQUAL PROJECT_VERSION)
        message(FATAL_ERROR "${markdown}: the newest entry is for \"${newest}\", not for the "
            "project's version ${PROJECT_VERSION}")
    endif()
    string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
    set(KOBELIN_CHANGELOG "${changelog}${trailer}" PARENT_SCOPE)
    set(KOBELIN_RELEASES "${releases}" PARENT_SCOPE)
    set(KOBELIN_RELEASE_DATE ${newest_date} PARENT_SCOPE)
endfunction()

# Reads LICENSE, an MIT licence, and sets KOBELIN_COPYRIGHT (its copyright line without the
# "Copyright (c)") and KOBELIN_LICENSE_TEXT (the permission notice as a field's continuation
# lines: each line after a space, an empty line as " .").
function(kobelin_read_licence licence)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${licence})
    file(READ ${licence} text)
    if(NOT text MATCHES "\nCopyright \\(c\\) ([^\n]+)\n+(Permission is hereby granted.*)$")
        message(FATAL_ERROR "${licence}: no MIT licence with a copyright line")
    endif()
    set(holders ${CMAKE_MATCH_1})
    string(STRIP "${CMAKE_MATCH_2}" notice)
    string(REPLACE "\n\n" "\n.\n" notice "${notice}")
    string(REPLACE "\n" "\n " notice "${notice}")
    set(KOBELIN_COPYRIGHT "${holders}" PARENT_SCOPE)
    set(KOBELIN_LICENSE_TEXT " ${notice}" PARENT_SCOPE)
endfunction()
