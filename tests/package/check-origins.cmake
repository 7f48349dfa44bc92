# cmake -DTEXT=... -P check-origins.cmake: the configure step's check of
# LUMAVESPER_EXTENSION_ORIGINS on TEXT alone.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/Lumavesper.cmake)
lumavesper_check_extension_origins("${TEXT}")
