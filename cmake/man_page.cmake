# Writes OUTPUT, the man page of PROGRAM, with help2man from `PROGRAM --help`.
# For a program with commands (the lines under "Commands:" in its help), each
# command's own --help becomes a subsection of COMMANDS.
#   cmake -DHELP2MAN=... -DPROGRAM=... -DDESCRIPTION=... -DOUTPUT=... -P man_page.cmake
get_filename_component(name ${PROGRAM} NAME)
get_filename_component(man_dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${man_dir})

execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed: ${status}")
endif()

# Roff takes a backslash as an escape and a line starting with . or ' as a
# request; "\-" keeps an option's dashes plain minus signs for copy and paste.
function(roff_text text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(include_file ${man_dir}/${name}.h2m)
file(WRITE ${include_file} "[SEE ALSO]\n")
if(name STREQUAL "vantrel")
  file(APPEND ${include_file} ".BR vantrel-service (1),\n.BR vantrel-service (5)\n")
else()
  file(APPEND ${include_file} ".BR vantrel (1),\n.BR vantrel-service (5)\n")
endif()

# A command is a line under "Commands:" that starts with its lower-case
# name, one word or a group and its subcommand ("hotkey add").
string(REGEX MATCH "Commands:\n(  [^\n]*\n)+" command_block "${help}")
string(REGEX MATCHALL "\n  [a-z]+( [a-z]+)?" commands "${command_block}")
if(commands)
  set(synopsis "")
  set(sections "")
  foreach(command ${commands})
    string(STRIP "${command}" command)
    string(REPLACE " " ";" command_words "${command}")
    execute_process(COMMAND ${PROGRAM} ${command_words} --help OUTPUT_VARIABLE command_help RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${PROGRAM} ${command} --help failed: ${status}")
    endif()
    # The synopsis is each command's usage, on one line.
    string(REGEX MATCH "^Usage: ([^\n]*(\n +[^\n]+)*)" usage "${command_help}")
    string(REGEX REPLACE "\n +" " " usage "${CMAKE_MATCH_1}")
    roff_text("${usage}" usage)
    string(APPEND synopsis "${usage}\n.br\n")
    roff_text("${command_help}" command_help)
    string(APPEND sections ".SS \"${name} ${command}\"\n.nf\n${command_help}.fi\n")
  endforeach()
  # Unhyphenated and unjustified, so that every option reads as it is typed.
  file(APPEND ${include_file}
       "[SYNOPSIS]\n.nh\n.ad l\n${synopsis}${name} \\-\\-version\n.br\n${name} \\-\\-help\n.ad\n.hy\n")
  file(APPEND ${include_file} "[COMMANDS]\n${sections}")
endif()

execute_process(
  COMMAND ${HELP2MAN} --no-info --section=1 --name=${DESCRIPTION}
          --include=${include_file} --output=${OUTPUT} ${PROGRAM}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed for ${PROGRAM}: ${status}")
endif()
