# Run at install time (install(CODE) in Package.cmake): writes the system-wide native-messaging
# manifests naming the installed host, so that every user's browsers, and the native-messaging
# portal and proxy that sandboxed browsers go through, find it before the app has ever run.
# Each folder is its browser's documented one (platform/desktop/browserinstalls.cpp says where
# each comes from): Firefox's under the prefix, the Chromium family's under the system
# configuration folder (/etc for the /usr prefix, else PREFIX/etc).
# In: LV_SOURCE_DIR, LV_HOST_NAME, LV_HOST_DIR (relative to the prefix), LV_EXTENSION_IDS,
# LV_EXTENSION_ORIGINS; the environment variables LUMAVESPER_EXTENSION_IDS and
# LUMAVESPER_EXTENSION_ORIGINS override the last two, as they do for the app.
include(${LV_SOURCE_DIR}/cmake/Lumavesper.cmake)

set(ids "${LV_EXTENSION_IDS}")
if(DEFINED ENV{LUMAVESPER_EXTENSION_IDS})
  set(ids "$ENV{LUMAVESPER_EXTENSION_IDS}")
endif()
set(origins "${LV_EXTENSION_ORIGINS}")
if(DEFINED ENV{LUMAVESPER_EXTENSION_ORIGINS})
  set(origins "$ENV{LUMAVESPER_EXTENSION_ORIGINS}")
endif()
lumavesper_check_extension_origins("${origins}")

if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(sysconf /etc)
else()
  set(sysconf ${CMAKE_INSTALL_PREFIX}/etc)
endif()
set(host ${CMAKE_INSTALL_PREFIX}/${LV_HOST_DIR}/lumavesper-extension)

# The same JSON the app writes for a user: keys sorted, four-space indents.
function(lv_manifest_json out key values)
  string(REPLACE "," ";" values "${values}")
  set(items)
  foreach(value IN LISTS values)
    string(STRIP "${value}" value)
    if(NOT value STREQUAL "")
      string(REPLACE "\\" "\\\\" value "${value}")
      string(REPLACE "\"" "\\\"" value "${value}")
      list(APPEND items "        \"${value}\"")
    endif()
  endforeach()
  if(items)
    list(JOIN items ",\n" joined)
    set(array "[\n${joined}\n    ]")
  else()
    set(array "[\n    ]")
  endif()
  set(${out} "{\n    \"${key}\": ${array},\n    \"description\": \"Lumavesper\",\n    \"name\": \"${LV_HOST_NAME}\",\n    \"path\": \"${host}\",\n    \"type\": \"stdio\"\n}\n" PARENT_SCOPE)
endfunction()

lv_manifest_json(firefox allowed_extensions "${ids}")
lv_manifest_json(chromium allowed_origins "${origins}")

function(lv_write dir content)
  set(file "$ENV{DESTDIR}${dir}/${LV_HOST_NAME}.json")
  message(STATUS "Installing: ${file}")
  file(MAKE_DIRECTORY "$ENV{DESTDIR}${dir}")
  file(WRITE "${file}" "${content}")
  file(CHMOD "${file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

lv_write(${CMAKE_INSTALL_PREFIX}/lib/mozilla/native-messaging-hosts "${firefox}")
foreach(dir IN LISTS LV_CHROMIUM_SYSTEM_DIRS)
  lv_write(${sysconf}/${dir} "${chromium}")
endforeach()
