# Helpers for the command-line test scripts (run with cmake -P).

# expect("<if() condition>" "message"): fails the test with the message unless it holds.
macro(expect cond what)
  set(_expect_what "${what}")
  cmake_language(EVAL CODE "if(NOT (${cond}))\n message(FATAL_ERROR \"\${_expect_what}\")\nendif()")
endmacro()

# split_case("ARGS|WANT" text list want): a table row into the flags as written, the
# same split as a shell would into a list to pass, and the text the one error line must
# hold.
macro(split_case row text list want)
  string(FIND "${row}" "|" _bar)
  string(SUBSTRING "${row}" 0 ${_bar} ${text})
  math(EXPR _from "${_bar} + 1")
  string(SUBSTRING "${row}" ${_from} -1 ${want})
  separate_arguments(${list} UNIX_COMMAND "${${text}}")
endmacro()
