# Checks KUP_SECURITY_CODE and KUP_ERASE_PAYLOAD; included by KupLoaderSettings.cmake, and
# runnable on its own:
#   cmake -DKUP_SECURITY_CODE=... -DKUP_ERASE_PAYLOAD=... -P cmake/CheckLoaderSettings.cmake
# The messages never show the values: they are shared with the devices' loader.
function(kup_check_hex_setting name digits)
  string(LENGTH "${${name}}" length)
  if(NOT length EQUAL digits)
    message(FATAL_ERROR "${name} must be ${digits} hex digits; it has ${length} characters.")
  endif()
  if(NOT "${${name}}" MATCHES "^[0-9A-Fa-f]+$")
    message(FATAL_ERROR "${name} must hold hex digits only (0-9, A-F).")
  endif()
endfunction()

kup_check_hex_setting(KUP_SECURITY_CODE 24)
kup_check_hex_setting(KUP_ERASE_PAYLOAD 48)
string(TOUPPER "${KUP_SECURITY_CODE}" kup_code)
string(TOUPPER "${KUP_ERASE_PAYLOAD}" kup_payload)

# Each half of the payload begins with the code's first 8 bytes and ends with 4 bytes of its
# own; the two tails differ from each other and from the code's last 4 bytes.
string(SUBSTRING "${kup_code}" 0 16 kup_code_head)
string(SUBSTRING "${kup_code}" 16 8 kup_code_tail)
string(SUBSTRING "${kup_payload}" 0 16 kup_head1)
string(SUBSTRING "${kup_payload}" 16 8 kup_tail1)
string(SUBSTRING "${kup_payload}" 24 16 kup_head2)
string(SUBSTRING "${kup_payload}" 40 8 kup_tail2)
if(NOT kup_head1 STREQUAL kup_code_head OR NOT kup_head2 STREQUAL kup_code_head)
  message(FATAL_ERROR
    "KUP_ERASE_PAYLOAD: each 12-byte half must begin with the first 8 bytes of KUP_SECURITY_CODE.")
endif()
if(kup_tail1 STREQUAL kup_tail2)
  message(FATAL_ERROR "KUP_ERASE_PAYLOAD: the last 4 bytes of its two halves must differ.")
endif()
if(kup_tail1 STREQUAL kup_code_tail OR kup_tail2 STREQUAL kup_code_tail)
  message(FATAL_ERROR
    "KUP_ERASE_PAYLOAD: the last 4 bytes of each half must differ from the last 4 bytes of "
    "KUP_SECURITY_CODE.")
endif()

