# cmake -DAPP=lumavesper -DVERSION=x -DOUT=lumavesper.1 -P manpage.cmake: the manual page, made
# from the app's own --help so the two never differ.
execute_process(COMMAND ${APP} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${APP} --help failed")
endif()
string(REPLACE "\\" "\\e" help "${help}")
# The usage line names the build folder's path; the page names the command.
string(REGEX REPLACE "^Usage: [^ \n]*lumavesper" "Usage: lumavesper" help "${help}")
string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" help "${help}")
file(WRITE ${OUT} ".TH LUMAVESPER 1 \"\" \"lumavesper ${VERSION}\" \"User Commands\"
.SH NAME
lumavesper \\- companion app of the Lumavesper browser extension
.SH SYNOPSIS
.B lumavesper
[\\fIoptions\\fR]
.SH DESCRIPTION
.nf
${help}.fi
.SH FILES
.TP
.I /usr/libexec/lumavesper/lumavesper-extension
the native-messaging host that browsers start
.TP
.I ~/.mozilla/native-messaging-hosts/com.lumavesper.app.extension.json
one of the manifests the app writes for the browsers; see
.B \\-\\-unregister
")
