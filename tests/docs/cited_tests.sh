#!/usr/bin/env bash
# cited_tests.sh DOC SOURCE_DIR BUILD_DIR CTEST
# Fails when DOC cites a test that does not exist, naming each such citation. A GoogleTest
# name (Suite.Test, with an instantiation's prefix and a parameter's name or /*; "…" stands for
# a part left out, as the document abbreviates) must match a test of this build, or, for a test
# that this system does not build, one its sources declare. An end-to-end test's CTest name in a
# table's Test column must be a test of this build, and a path into the source tree must exist.
set -euo pipefail
doc=$1 source=$2 build=$3 ctest=$4
export LC_ALL=C.UTF-8

# Every test of this build, as CTest names it (a GoogleTest name has no spaces; anything after
# one is a comment of the discovery).
built=$("$ctest" --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: \([^ ]*\).*/\1/p')
[ -n "$built" ] || { echo "no tests listed in $build" >&2; exit 1; }
# Prefix/Suite.Test/Param -> Suite.Test
case_of() { sed -E 's|^[^/.]*/||; s|/.*$||'; }
built_cases=$(case_of <<<"$built" | sort -u)

# What the sources declare, for the tests that only another system builds: Suite.Test, and for
# a parameterised one Prefix/Suite.Test/Name for every string of word characters in its file
# (the parameters' names are among them).
declared() {
    local file text
    while IFS= read -r file; do
        text=$(tr '\n' ' ' <"$file")
        grep -oP '\bTEST(_F)?\(\s*\K\w+,\s*\w+(?=\s*\))' <<<"$text" | sed -E 's/,\s*/./' || true
        local names prefixes
        names=$(grep -oP '"\K\w+(?=")' <<<"$text" | sort -u || true)
        prefixes=$(grep -oP 'INSTANTIATE_TEST_SUITE_P\(\s*\K\w+,\s*\w+' <<<"$text" |
            sed -E 's/,\s*/ /' || true)
        { grep -oP '\bTEST_P\(\s*\K\w+,\s*\w+(?=\s*\))' <<<"$text" || true; } |
            sed -E 's/,\s*/ /' |
            while read -r suite test; do
                awk -v s="$suite" '$2 == s { print $1 }' <<<"$prefixes" | while read -r prefix; do
                    for name in $names; do echo "$prefix/$suite.$test/$name"; done
                done
            done
    done < <(grep -rlE '\bTEST(_F|_P)?\(' "$source/tests" --include='*.cpp')
}
elsewhere=$(declared | sort -u | awk -v built="$built_cases" '
    BEGIN { n = split(built, list, "\n"); for (i = 1; i <= n; i++) here[list[i]] }
    { c = $0; sub(/^[^\/.]*\//, "", c); sub(/\/.*$/, "", c); if (!(c in here)) print }')
known=$(printf '%s\n%s\n' "$built" "$elsewhere")

# A citation as an anchored pattern: "…" any text, "/*" at least one instance.
pattern_of() {
    sed -E 's/[.[\^$]/\\&/g; s/…/.*/g; s|/\*$|/.+|; s/^/^/; s/$/$/' <<<"$1"
}

missing=0
checked=0
cite() {
    checked=$((checked + 1))
    if ! grep -qE "$(pattern_of "$1")" <<<"$2"; then
        echo "$doc names $1, which is no test here" >&2
        missing=$((missing + 1))
    fi
}
# The texts between backticks (the quotes are the pattern's own).
# shellcheck disable=SC2016
tokens() { grep -oP '`\K[^`]+(?=`)' || true; }

gtest='^(…/\w+|([A-Z]\w*/)?[A-Z]\w*(…|\.[A-Z]\w*)(/(\w+|\*))?)$'
while read -r name; do cite "$name" "$known"; done < <(tokens <"$doc" | grep -P "$gtest" | sort -u)
# The last cell of each table row is where the document names its tests.
while read -r name; do cite "$name" "$built"; done < <(
    grep '^|' "$doc" | awk -F'|' '{ print $(NF - 1) }' | tokens | grep -P '^\w+_e2e[\w-]*$' |
        sort -u)
while read -r path; do
    checked=$((checked + 1))
    [ -e "$source/$path" ] || { echo "$doc names $path, which does not exist" >&2; missing=$((missing + 1)); }
done < <(tokens <"$doc" |
    grep -P '^(bench|docs|extraction|fuzz|platform|scripts|site|tests|tools|window)/[\w./-]*$' |
    sort -u)

echo "$checked citations checked, $missing missing"
[ "$missing" -eq 0 ]
