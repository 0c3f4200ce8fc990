# Writes a program's bash completion from its own --help, as help2man writes its manual page
# from it: an option line ("  -o, --output IMAGE  text") gives the option's names and what its
# values are, so that the completion never offers an option the program does not take.
#   cmake -DPROGRAM=<built program> -DNAME=<its command name> -DOUTPUT=<file> -P MakeBashCompletion.cmake
# A value is completed by its name in the help: FILE, IMAGE, PATH, TTY and DEVICE as paths,
# PORT as COM1 to COM9 or a device path, COMn as COM1 to COM9; [N] is a value that may be left
# out; any other (MASK, MS, N, FAULT) is not guessed.
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help ended with ${status}")
endif()

# Lines, with the list separator taken out of the text first.
string(REPLACE ";" "," help "${help}")
string(REPLACE "\n" ";" lines "${help}")

set(options)        # every name, for "-<TAB>"
set(path_values)    # the options whose value is a path
set(port_values)    # ... a port: COMn or a device path
set(com_values)     # ... COMn alone
set(other_values)   # ... anything else, not completed
set(second_paths)   # the options whose second value is a path (--map-port COMn DEVICE)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^  -")
    continue()
  endif()
  # The tag ends at two blanks, where the option's text begins.
  string(SUBSTRING "${line}" 2 -1 tag)
  string(FIND "${tag}" "  " end)
  if(end GREATER -1)
    string(SUBSTRING "${tag}" 0 ${end} tag)
  endif()
  set(names)
  if(tag MATCHES "^(-[A-Za-z0-9]), (.*)$")
    list(APPEND names ${CMAKE_MATCH_1})
    set(tag "${CMAKE_MATCH_2}")
  endif()
  string(REPLACE " " ";" words "${tag}")
  list(POP_FRONT words long)
  if(NOT long MATCHES "^--?[A-Za-z0-9][A-Za-z0-9-]*$")
    message(FATAL_ERROR "${NAME} --help: no option name in '${line}'")
  endif()
  list(APPEND names ${long})
  list(APPEND options ${names})
  set(index 0)
  foreach(word IN LISTS words)
    if(word MATCHES "^\\[.*\\]$")
      break()  # left out as often as given: the next word may be an option
    elseif(word MATCHES "^(FILE|IMAGE|PATH|TTY|DEVICE)$")
      set(kind path)
    elseif(word STREQUAL "PORT")
      set(kind port)
    elseif(word STREQUAL "COMn")
      set(kind com)
    elseif(word MATCHES "^[A-Z][A-Za-z0-9]*$")
      set(kind other)
    else()
      message(FATAL_ERROR "${NAME} --help: '${word}' in '${line}' names no value")
    endif()
    if(index EQUAL 0)
      list(APPEND ${kind}_values ${names})
    elseif(index EQUAL 1 AND kind STREQUAL "path")
      list(APPEND second_paths ${names})
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
endforeach()
if(NOT options)
  message(FATAL_ERROR "${PROGRAM} --help lists no option")
endif()

string(MAKE_C_IDENTIFIER "_${NAME}" function)
set(coms "COM1 COM2 COM3 COM4 COM5 COM6 COM7 COM8 COM9")
# A case pattern of the options in a list: --a | --b.
function(pattern out)
  list(JOIN ARGN " | " joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

set(cases "")
if(path_values)
  pattern(p ${path_values})
  string(APPEND cases "    ${p})\n      _filedir\n      return\n      ;;\n")
endif()
if(port_values)
  pattern(p ${port_values})
  string(APPEND cases "    ${p})\n      COMPREPLY=(\$(compgen -W '${coms}' -- \"\$cur\"))\n"
                      "      [[ \$cur == /* ]] && _filedir\n      return\n      ;;\n")
endif()
if(com_values)
  pattern(p ${com_values})
  string(APPEND cases "    ${p})\n      COMPREPLY=(\$(compgen -W '${coms}' -- \"\$cur\"))\n      return\n      ;;\n")
endif()
if(other_values)
  pattern(p ${other_values})
  string(APPEND cases "    ${p})\n      return\n      ;;\n")
endif()
set(second "")
if(second_paths)
  pattern(p ${second_paths})
  string(APPEND second "  if ((cword > 2)); then\n    case \${words[cword - 2]} in\n"
                       "    ${p})\n      _filedir\n      return\n      ;;\n    esac\n  fi\n")
endif()
list(JOIN options " " all)

file(WRITE ${OUTPUT}
  "# bash completion for ${NAME}: written by the build from ${NAME} --help.\n"
  "${function}() {\n"
  "  local cur prev words cword\n"
  "  _init_completion || return\n"
  "  case \$prev in\n"
  "${cases}"
  "  esac\n"
  "${second}"
  "  if [[ \$cur == -* ]]; then\n"
  "    COMPREPLY=(\$(compgen -W '${all}' -- \"\$cur\"))\n"
  "    return\n"
  "  fi\n"
  "  _filedir\n"
  "} &&\n"
  "  complete -F ${function} ${NAME}\n")
