/*
 * Turns the embedded table, a table file, an Intel HEX file or a table handed over by a gang into
 * one FlashImage. Each route ends in Take, and only after CheckImage has found the table sound;
 * the figures of that same check are stored with it. On a refusal the image is left as it was and
 * error holds the text to show. The presence of a chip mask picks between the HEX and the table
 * route, and each recognises a file meant for the other, so that a wrong option is told apart from
 * a damaged file.
 */
#include "FlashImage.h"

#include <system_error>
#include <utility>

#include "update/FirmwareImage.h"
#include "update/HexText.h"
#include "update/Sha256.h"
#include "update/image/ImageBuilder.h"
#include "update/image/ImageCheck.h"
#include "update/image/ImageFile.h"
#include "update/image/IntelHexReader.h"

namespace kup::flash {

namespace {

// Fills bytes only on success; each fault leaves them alone and puts its text in error.
bool ReadImageFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  using image::FileFault;
  image::FileRead read = image::ReadImageFile(path);
  const std::string most = std::to_string(image::MaxFileSize);
  switch (read.fault) {
    case FileFault::None:
      bytes = std::move(read.bytes);
      return true;
    case FileFault::NoStatus:
    case FileFault::Unread:
      error = "cannot read " + path + ": " + read.systemText;
      break;
    case FileFault::Directory:
      error = "cannot read " + path + ": " + std::make_error_code(std::errc::is_a_directory).message();
      break;
    case FileFault::NotRegular:
      error = "cannot read " + path + ": not a regular file";
      break;
    case FileFault::TooLarge:
      error = path + " is too large for an image: " + std::to_string(read.size) + " bytes, more than " + most;
      break;
    case FileFault::Grew:
      error = path + " is too large for an image (more than " + most + " bytes)";
      break;
  }
  return false;
}

// Intel HEX is text whose first record begins with ':'. A table may begin with that byte too
// (chip mask 0x3A), which is why this is asked only of a file that is no sound table.
bool LooksLikeIntelHex(const std::vector<std::uint8_t>& bytes) {
  // Leading blanks and line ends are skipped, so CR, LF, ':' counts as HEX; an empty or all-blank
  // file does not, and LoadTable then reports it as damaged.
  for (const std::uint8_t byte : bytes) {
    if (byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n') continue;
    return byte == ':';
  }
  return false;
}

std::string DamageText(const std::string& name, const image::ImageReport& report) {
  // A fault that belongs to no block record has no flash address to name.
  if (report.faultRecord == image::NoRecord) return name + " is damaged: " + report.fault;
  const auto address = static_cast<unsigned>(report.faultBlock) * static_cast<unsigned>(update::BlockDataSize);
  return name + " is damaged at block record " + std::to_string(report.faultRecord) + " (flash address 0x" +
         update::HexText(address, 5) + "): " + report.fault;
}

// figures: the check's own, of this very table.
ImageLoad Take(std::vector<std::uint8_t> table, const std::string& path, const update::ImageFigures& figures,
               FlashImage& image) {
  // Hashed before table is moved from below. The digest is of the loader table, so for a HEX file
  // it is not the digest of the file itself.
  image.sha256 = update::Sha256Hex(table);
  image.blockRecords = static_cast<int>(figures.recordCount);
  image.chipMask = figures.chipMask;
  image.path = path;
  image.table = std::move(table);
  return ImageLoad::Loaded;
}

ImageLoad LoadHex(const std::string& path, std::vector<std::uint8_t> bytes, std::uint8_t chipMask, FlashImage& image,
                  std::string& error) {
  // A sound table is caught before the HEX reader sees it, so the user hears of the needless
  // option instead of a parse error.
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
  // The table just built goes through the same check as one read from a file, which also yields
  // the record count and chip mask that Take stores.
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
  // A file that cannot be read is answered as Damaged, like one with bad contents.
  if (!ReadImageFile(options.image, bytes, error)) return ImageLoad::Damaged;
  // Whether a mask was given decides, not its value: a mask of 0 still takes the HEX route.
  if (options.chipMask) return LoadHex(options.image, std::move(bytes), *options.chipMask, image, error);
  return LoadTable(options.image, std::move(bytes), image, error);
}

ImageLoad TakeHandedImage(std::vector<std::uint8_t> table, FlashImage& image, std::string& error) {
  const auto report = image::CheckImage(table);
  if (!report.Sound()) {
    error = DamageText("the image handed over by the gang", report);
    return ImageLoad::Damaged;
  }
  // The path stays empty here too, so it cannot tell a handed-over image from the embedded one.
  return Take(std::move(table), {}, report, image);
}

}  // namespace kup::flash
