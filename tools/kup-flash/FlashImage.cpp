#include "FlashImage.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/System.h"
#include "update/FirmwareImage.h"
#include "update/HexText.h"
#include "update/Sha256.h"
#include "update/image/ImageBuilder.h"
#include "update/image/ImageCheck.h"
#include "update/image/IntelHexReader.h"

namespace kup::flash {

namespace fs = std::filesystem;

namespace {

// As kup-mkimage: a HEX file of all 7 chips is about 1.3 MB, a table under 0.5 MB.
constexpr std::uintmax_t MaxFileSize = 64u << 20;

bool ReadImageFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  std::error_code code;
  const auto status = fs::status(path, code);
  if (code) {
    error = "cannot read " + path + ": " + code.message();
    return false;
  }
  if (fs::is_directory(status)) {
    error = "cannot read " + path + ": " + std::make_error_code(std::errc::is_a_directory).message();
    return false;
  }
  // A fifo or a device could feed us without end, or take what another reader needs.
  if (!fs::is_regular_file(status)) {
    error = "cannot read " + path + ": not a regular file";
    return false;
  }
  // A sparse file of gigabytes says so before a byte of it is read.
  const auto size = fs::file_size(path, code);
  if (!code && size > MaxFileSize) {
    error = path + " is too large for an image: " + std::to_string(size) + " bytes, more than " +
            std::to_string(MaxFileSize);
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = "cannot read " + path + ": " + platform::ErrnoText(errno);
    return false;
  }
  // Read to the end rather than to the size seen before: the file may be growing.
  bytes.clear();
  std::vector<std::uint8_t> chunk(std::size_t{64} * 1024);
  int readError = 0;
  while (bytes.size() <= MaxFileSize) {
    const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), file);
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    if (n < chunk.size()) {
      if (std::ferror(file) != 0) readError = errno;
      break;
    }
  }
  std::fclose(file);
  if (readError != 0) {
    error = "cannot read " + path + ": " + platform::ErrnoText(readError);
    return false;
  }
  if (bytes.size() > MaxFileSize) {
    error = path + " is too large for an image (more than " + std::to_string(MaxFileSize) + " bytes)";
    return false;
  }
  return true;
}

// Intel HEX is text whose first record begins with ':'. A table may begin with that byte too
// (chip mask 0x3A), which is why this is asked only of a file that is no sound table.
bool LooksLikeIntelHex(const std::vector<std::uint8_t>& bytes) {
  for (const std::uint8_t byte : bytes) {
    if (byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n') continue;
    return byte == ':';
  }
  return false;
}

std::string DamageText(const std::string& name, const image::ImageReport& report) {
  if (report.faultRecord == image::NoRecord) return name + " is damaged: " + report.fault;
  const auto address = static_cast<unsigned>(report.faultBlock) * static_cast<unsigned>(update::BlockDataSize);
  return name + " is damaged at block record " + std::to_string(report.faultRecord) + " (flash address 0x" +
         update::HexText(address, 5) + "): " + report.fault;
}

// figures: the check's own, of this very table.
ImageLoad Take(std::vector<std::uint8_t> table, const std::string& path, const update::ImageFigures& figures,
               FlashImage& image) {
  image.sha256 = update::Sha256Hex(table);
  image.blockRecords = static_cast<int>(figures.recordCount);
  image.chipMask = figures.chipMask;
  image.path = path;
  image.table = std::move(table);
  return ImageLoad::Loaded;
}

ImageLoad LoadHex(const std::string& path, std::vector<std::uint8_t> bytes, std::uint8_t chipMask, FlashImage& image,
                  std::string& error) {
  if (image::CheckImage(bytes).Sound()) {
    error = path +
            " is an image table, not an Intel HEX file: it carries its own chip mask, "
            "so give it without --chip-mask";
    return ImageLoad::WrongUsage;
  }
  image::IntelHexReader hex;
  // The file's bytes as the text they are; char may alias them.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  if (!hex.Read(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
    error = path + ": " + hex.Error();
    return ImageLoad::Damaged;
  }
  std::vector<std::uint8_t> table = image::BuildImage(hex, chipMask);
  const auto report = image::CheckImage(table);
  if (!report.Sound()) {
    error = DamageText("the image built from " + path, report);
    return ImageLoad::Damaged;
  }
  // kup-mkimage builds such an image only when told to; here nobody can tell us.
  if (report.recordCount == 0) {
    error = path + " holds no data: the image would erase chips and program nothing";
    return ImageLoad::Damaged;
  }
  image.warnings = image::ChipMaskWarnings(hex, chipMask);
  return Take(std::move(table), path, report, image);
}

ImageLoad LoadTable(const std::string& path, std::vector<std::uint8_t> bytes, FlashImage& image, std::string& error) {
  const auto report = image::CheckImage(bytes);
  if (!report.Sound()) {
    if (LooksLikeIntelHex(bytes)) {
      error = path + " is an Intel HEX file: --chip-mask MASK says which chips to erase before it is loaded";
      return ImageLoad::WrongUsage;
    }
    error = DamageText(path, report);
    return ImageLoad::Damaged;
  }
  return Take(std::move(bytes), path, report, image);
}

}  // namespace

ImageLoad LoadFlashImage(const Options& options, FlashImage& image, std::string& error) {
  if (options.image.empty()) {
    // Checked like any other: a program built from a damaged resource must not send it.
    const auto embedded = update::FirmwareImage();
    const auto report = image::CheckImage(embedded);
    if (!report.Sound()) {
      error = DamageText("the embedded image", report);
      return ImageLoad::Damaged;
    }
    return Take({embedded.begin(), embedded.end()}, {}, report, image);
  }
  std::vector<std::uint8_t> bytes;
  if (!ReadImageFile(options.image, bytes, error)) return ImageLoad::Damaged;
  if (options.chipMask) return LoadHex(options.image, std::move(bytes), *options.chipMask, image, error);
  return LoadTable(options.image, std::move(bytes), image, error);
}

ImageLoad TakeHandedImage(std::vector<std::uint8_t> table, FlashImage& image, std::string& error) {
  const auto report = image::CheckImage(table);
  if (!report.Sound()) {
    error = DamageText("the image handed over by the gang", report);
    return ImageLoad::Damaged;
  }
  return Take(std::move(table), {}, report, image);
}

}  // namespace kup::flash
