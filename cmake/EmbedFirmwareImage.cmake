# cmake -DINPUT=<image.bin> -DOUTPUT=<file.h> [-DSHOWN=<name>] -P EmbedFirmwareImage.cmake
# Writes a C++ header that holds the image as the constant table kup::update::FirmwareImageTable,
# for update/FirmwareImage.cpp, which works out the image's figures from it while it is
# compiled. Pure CMake, so a cross build needs no host tool of its own.
if(NOT INPUT OR NOT OUTPUT)
  message(FATAL_ERROR "EmbedFirmwareImage.cmake needs -DINPUT=<image> and -DOUTPUT=<header>")
endif()
# The name the header gives its source: the path inside the tree, not the clone's own folder,
# so that every clone writes the same header and the compiler cache finds its objects.
if(NOT SHOWN)
  set(SHOWN "${INPUT}")
endif()
file(SIZE "${INPUT}" size)
# The smallest image is a chip mask and the terminator.
if(size LESS 3)
  message(FATAL_ERROR "${INPUT}: ${size} bytes is too short for a firmware image")
endif()

file(READ "${INPUT}" hex HEX)
string(TOUPPER "${hex}" hex)
# 16 bytes a line, then every byte as 0xNN.
string(REGEX REPLACE "(................................)" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9A-F][0-9A-F])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "\n" "\n    " bytes "${bytes}")

file(WRITE "${OUTPUT}.tmp"
"// Generated from ${SHOWN} by cmake/EmbedFirmwareImage.cmake. Do not edit.
#pragma once
#include <cstdint>

namespace kup::update {

constexpr std::uint8_t FirmwareImageTable[${size}] = {
    ${bytes}
};

}  // namespace kup::update
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
