# cmake -DINPUT=<image.bin> -DOUTPUT=<file.cpp> -P EmbedFirmwareImage.cmake
# Writes a C++ source that holds the image as a constant table and defines
# kup::update::FirmwareImage(). Pure CMake, so a cross build needs no host tool of its own.
if(NOT INPUT OR NOT OUTPUT)
  message(FATAL_ERROR "EmbedFirmwareImage.cmake needs -DINPUT=<image> and -DOUTPUT=<source>")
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
"// Generated from ${INPUT} by cmake/EmbedFirmwareImage.cmake. Do not edit.
#include \"update/FirmwareImage.h\"

namespace kup::update {
namespace {

constexpr std::uint8_t Table[${size}] = {
    ${bytes}
};

}  // namespace

std::span<const std::uint8_t> FirmwareImage() { return Table; }

}  // namespace kup::update
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
