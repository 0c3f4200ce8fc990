# The values shared with the devices' loader: the 12-byte security code and the 24-byte erase
# payload. They are settings of the build, checked here and handed to the code as constants in
# the generated header update/LoaderSettings.h. The checks never print the values.
set(KUP_SECURITY_CODE "4B564C442D42524E19970341" CACHE STRING
    "Security code of the devices' loader: 12 bytes as 24 hex digits")
set(KUP_ERASE_PAYLOAD "4B564C442D42524EE5A500014B564C442D42524EE5A50002" CACHE STRING
    "Erase payload of the devices' loader: 24 bytes as 48 hex digits")

# "4B56..." -> "0x4B, 0x56, ..."
function(kup_hex_to_initializer hex out)
  string(REGEX REPLACE "([0-9A-F][0-9A-F])" "0x\\1, " list "${hex}")
  string(REGEX REPLACE ", $" "" list "${list}")
  set(${out} "${list}" PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/CheckLoaderSettings.cmake)
string(TOUPPER "${KUP_SECURITY_CODE}" kup_code)
string(TOUPPER "${KUP_ERASE_PAYLOAD}" kup_payload)

kup_hex_to_initializer("${kup_code}" KUP_SECURITY_CODE_BYTES)
kup_hex_to_initializer("${kup_payload}" KUP_ERASE_PAYLOAD_BYTES)
set(KUP_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/LoaderSettings.h.in
               ${KUP_GENERATED_DIR}/update/LoaderSettings.h @ONLY)
unset(KUP_SECURITY_CODE_BYTES)
unset(KUP_ERASE_PAYLOAD_BYTES)
