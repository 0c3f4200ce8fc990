/*
 * Decides whether a session left the flash as the image demands. LoadImage reads a file of bounded
 * size and ParseImage turns it into a chip mask and lists of block numbers and contents; on
 * failure both return nothing and put the cause in error. Judge compares that image with the
 * flash, the last run's counts and any breach of contract, and an empty list of reasons means
 * good. Summary only puts a run's counts into words.
 */
#include "tools/kup-sim/Verdict.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/ErrnoText.h"
#include "update/FirmwareImage.h"
#include "update/HexText.h"

namespace kup::sim {
namespace {

using update::HexText;

// "block 7 missing" for one, "3 blocks missing (first: block 7)" for more.
void Gather(std::vector<std::string>& reasons, int count, const std::string& first, const char* suffix,
            const char* plural) {
  // A count of zero adds nothing, so callers may pass an empty first. The suffix is used for a
  // single case only.
  if (count == 1) reasons.push_back(first + suffix);
  if (count > 1) reasons.push_back(std::to_string(count) + " " + plural + " (first: " + first + ")");
}

}  // namespace

std::optional<ExpectedImage> ParseImage(const std::vector<std::uint8_t>& table, std::string& error) {
  if (table.empty()) {
    error = "empty";
    return std::nullopt;
  }
  ExpectedImage image;
  image.chipMask = update::ImageChipMask(table);
  std::vector<bool> seen(Flash::Blocks, false);
  update::ImageWalk walk(table);
  update::BlockRecord record;
  while (walk.Next(record)) {
    const int block = record.number;
    // This must come before block indexes seen; Judge later indexes by the same numbers without
    // checking them again.
    if (block >= Flash::Blocks) {
      error = "block " + std::to_string(block) + " lies outside the flash";
      return std::nullopt;
    }
    if (seen[std::size_t(block)]) {
      error = "block " + std::to_string(block) + " occurs twice";
      return std::nullopt;
    }
    seen[std::size_t(block)] = true;
    // blocks and data grow together: Judge reads the number and the contents of a block at one
    // shared index.
    image.blocks.push_back(block);
    auto& data = image.data.emplace_back();
    std::copy(record.bytes, record.bytes + Flash::BlockSize, data.begin());
  }
  // The loop also ends when the table breaks off, so the blocks read so far are given up unless
  // the terminator was found.
  if (walk.Truncated()) {
    error = "the table ends without its terminator";
    return std::nullopt;
  }
  return image;
}

std::optional<ExpectedImage> LoadImage(const std::string& path, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = std::string("cannot be read: ") + platform::ErrnoText(errno);
    return std::nullopt;
  }
  // One byte more than the largest image tells a larger file, or an endless one, from it.
  std::vector<std::uint8_t> table(MaxImageSize + 1);
  const std::size_t size = std::fread(table.data(), 1, table.size(), file);
  // A short fread can mean the end of the file or an error, and ferror tells which. errno is saved
  // before fclose, which may change it.
  const int readError = std::ferror(file) != 0 ? errno : 0;
  std::fclose(file);
  if (readError != 0) {
    error = std::string("cannot be read: ") + platform::ErrnoText(readError);
    return std::nullopt;
  }
  if (size > MaxImageSize) {
    error = "larger than any image table can be (" + std::to_string(MaxImageSize) +
            " bytes, a block record for every block of the flash)";
    return std::nullopt;
  }
  table.resize(size);
  return ParseImage(table, error);
}

std::string Summary(int run, const RunCounts& counts) {
  std::string text = "run " + std::to_string(run) + ": " + std::to_string(counts.Accepted()) + " records accepted (";
  const RecordKind kinds[] = {RecordKind::Security, RecordKind::Erase, RecordKind::Data, RecordKind::End};
  for (RecordKind kind : kinds) {
    // Security stands first in kinds and so gets no comma before it; another order of the array
    // would need another test here.
    if (kind != RecordKind::Security) text += ", ";
    text += std::string(KindName(kind)) + " " + std::to_string(counts.accepted[std::size_t(kind)]);
  }
  text += "); chips erased:";
  if (counts.chipsErased.empty()) text += " none";
  for (int chip : counts.chipsErased) text += " " + std::to_string(chip);
  text += "; NAKs: " + std::to_string(counts.naks);
  text += counts.endReceived ? "; end record received" : "; no end record";
  return text;
}

// Without a run there is nothing further to judge, and without an image only the breach, the end
// record and the NAKs count. Otherwise the flash is checked three ways: the selected chips are
// erased, the image's blocks match, and the other blocks of erased chips are blank.
std::vector<std::string> Judge(const RunCounts* lastRun, const Flash& flash, const ExpectedImage* image,
                               const std::string& breach) {
  std::vector<std::string> reasons;
  if (lastRun == nullptr) {
    reasons.emplace_back("no run: the device never powered up");
    return reasons;
  }
  if (!breach.empty()) reasons.push_back("the host broke the loader's contract: " + breach);
  if (!lastRun->endReceived) reasons.emplace_back("the end record was not received");
  if (lastRun->naks != 0) reasons.push_back(std::to_string(lastRun->naks) + " NAK(s) sent");
  if (image == nullptr) return reasons;

  for (int chip = 1; chip <= Flash::Chips; ++chip) {
    // Bit n of the mask stands for chip n, so a mask of 0x02 asks for chip 1 and bit 0 is not
    // looked at.
    if ((image->chipMask >> chip & 1) != 0 && !flash.Erased(chip)) {
      reasons.push_back("chip " + std::to_string(chip) + " selected by the chip mask is not erased");
    }
  }

  std::vector<bool> inImage(Flash::Blocks, false);
  int missing = 0;
  int differing = 0;
  std::string firstMissing;
  std::string firstDiffering;
  for (std::size_t i = 0; i < image->blocks.size(); ++i) {
    const int block = image->blocks[i];
    inImage[std::size_t(block)] = true;
    const auto actual = flash.Block(block);
    // A block never written is reported as missing only; comparing its bytes as well would count
    // it twice.
    if (!flash.Written(block)) {
      if (missing++ == 0) firstMissing = "block " + std::to_string(block);
      continue;
    }
    for (std::size_t b = 0; b < Flash::BlockSize; ++b) {
      if (actual[b] != image->data[i][b]) {
        if (differing++ == 0) {
          firstDiffering = "block " + std::to_string(block) + " byte " + std::to_string(b) + " is " +
                           HexText(actual[b], 2) + ", expected " + HexText(image->data[i][b], 2);
        }
        // One wrong byte settles the block, so differing counts blocks and the text names the
        // first bad byte of the first one.
        break;
      }
    }
  }
  Gather(reasons, missing, firstMissing, " missing", "blocks missing");
  Gather(reasons, differing, firstDiffering, "", "blocks differ");

  // Everything else of an erased chip must still be erased.
  int extra = 0;
  std::string firstExtra;
  for (int block = 0; block < Flash::Blocks; ++block) {
    // A chip that was not erased may still hold earlier contents, so its bytes say nothing about
    // stray writes.
    if (inImage[std::size_t(block)] || !flash.Erased(Flash::ChipOfBlock(block))) continue;
    const auto bytes = flash.Block(block);
    for (std::size_t b = 0; b < Flash::BlockSize; ++b) {
      if (bytes[b] != 0xFF) {
        if (extra++ == 0) {
          // The address counts bytes from the start of the flash: block 3, byte 5 is 3 * 64 + 5 =
          // 197, hex C5.
          firstExtra = "byte address " + HexText(unsigned(block) * 64 + unsigned(b), 5) + " is " +
                       HexText(bytes[b], 2) + " outside the image, expected FF";
        }
        break;
      }
    }
  }
  // Bytes outside the image that were written as FF look erased and are not counted here.
  Gather(reasons, extra, firstExtra, "", "blocks outside the image written");
  return reasons;
}

}  // namespace kup::sim
