# cmake -DAPP=lumavesper -DVERSION=x -DOUT=lumavesper.1 -P manpage.cmake: the manual page, made
# from the app's own --help so the two never differ. Its text is filled and its options and
# variables are tagged paragraphs, so man wraps them to the reader's terminal.
execute_process(COMMAND ${APP} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${APP} --help failed")
endif()

# Escapes for roff: backslashes, dashes of option names, a leading dot or quote.
function(roff text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# CMake lists split on semicolons: keep the text's own apart.
string(REPLACE ";" "<semicolon>" help "${help}")
string(REPLACE "\n" ";" lines "${help}")
set(description "")
set(section "")
set(body "")
set(entry_name "")
set(entry_text "")
macro(flush_entry)
  if(NOT entry_name STREQUAL "")
    roff("${entry_name}" name)
    roff("${entry_text}" text)
    string(APPEND body ".TP\n.B ${name}\n${text}\n")
    set(entry_name "")
    set(entry_text "")
  endif()
endmacro()
foreach(line IN LISTS lines)
  if(line MATCHES "^Usage: ")
    continue()
  elseif(line STREQUAL "")
    flush_entry()
  elseif(line MATCHES "^Options:$")
    flush_entry()
    string(APPEND body ".SH OPTIONS\n")
    set(section options)
  elseif(line MATCHES "^Environment")
    flush_entry()
    string(REGEX REPLACE "^Environment \\((.*)\\):$" "\\1" note "${line}")
    roff("${note}" note)
    string(APPEND body ".SH ENVIRONMENT\nEach variable overrides a setting built into the app.\n")
    set(section environment)
  elseif(section STREQUAL "")
    string(APPEND description "${line} ")
  elseif(line MATCHES "^  ([^ ].*[^ ])   *([^ ].*)$")
    # "  NAME   text": a new entry (option names hold single spaces: "-h, --help").
    flush_entry()
    set(entry_name "${CMAKE_MATCH_1}")
    set(entry_text "${CMAKE_MATCH_2}")
  elseif(line MATCHES "^  ([^ ]+)$")
    flush_entry()
    set(entry_name "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^   *(.*)$")
    string(APPEND entry_text " ${CMAKE_MATCH_1}")
  endif()
endforeach()
flush_entry()
string(STRIP "${description}" description)
roff("${description}" description)
string(REPLACE "<semicolon>" ";" description "${description}")
string(REPLACE "<semicolon>" ";" body "${body}")

file(WRITE ${OUT} ".TH LUMAVESPER 1 \"\" \"lumavesper ${VERSION}\" \"User Commands\"
.SH NAME
lumavesper \\- companion app of the Lumavesper browser extension
.SH SYNOPSIS
.B lumavesper
[\\fIoptions\\fR]
.SH DESCRIPTION
${description}
.PP
Only one copy runs per user: starting it again brings its window to the front.
An unknown option prints the usage to standard error and exits with status 2.
${body}.SH FILES
.TP
.I ~/.config/lumavesper/lumavesper.conf
the window's size and place and the Workshop's sort, as last left
.TP
.I /usr/libexec/lumavesper/lumavesper-extension
the native-messaging host that browsers start
.TP
.I ~/.mozilla/native-messaging-hosts/com.lumavesper.app.extension.json
one of the manifests the app writes for the browsers; see
.B \\-\\-unregister
")
