// kup-mkimage: builds the updater's firmware image from an Intel HEX file, or checks an image.
#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <algorithm>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/ErrnoText.h"
#include "platform/StandardStreams.h"
#include "tools/common/InlineValues.h"
#include "update/ChipMaskText.h"
#include "update/image/ImageBuilder.h"
#include "update/image/ImageCheck.h"
#include "update/image/ImageFile.h"
#include "update/image/IntelHexReader.h"

namespace fs = std::filesystem;

namespace {

// O_BINARY is Windows' own and O_CLOEXEC POSIX's: where a flag is missing it means nothing.
#ifdef O_BINARY
constexpr int BinaryFlag = O_BINARY;
#else
constexpr int BinaryFlag = 0;
#endif
#ifdef O_CLOEXEC
constexpr int CloseOnExecFlag = O_CLOEXEC;
#else
constexpr int CloseOnExecFlag = 0;
#endif

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

constexpr const char* Usage =
    "Usage: kup-mkimage --chip-mask MASK -o IMAGE INPUT.hex\n"
    "  or:  kup-mkimage --check IMAGE\n"
    "  or:  kup-mkimage --help | --version\n"
    "\n"
    "Builds the updater's firmware image from an Intel HEX file (record types 00 to 05):\n"
    "every 64-byte block that holds data becomes a block record, unwritten bytes are 0xFF.\n"
    "A start address (record type 03 or 05) has no place in an image: it is ignored.\n"
    "The data must lie within the loader's 7 flash chips of 64 KiB (0x00000 to 0x6FFFF).\n"
    "\n"
    "  --chip-mask MASK  chips to erase before programming: bit n selects chip n (1 to 7);\n"
    "                    decimal or 0x-hex, 0 to 255\n"
    "  -o, --output IMAGE  the image file to write: a new file or a regular one, never the\n"
    "                    input; replaced only when the build succeeds\n"
    "  --allow-empty     build an image without block records when the input holds no data\n"
    "                    (refused otherwise: it would erase chips and program nothing)\n"
    "  --check IMAGE     walk and verify an image, print its summary; exit 1 if it is damaged\n"
    "  -h, --help        this text\n"
    "  --version         the program's name and version\n"
    "\n"
    "Exit status: 0 done, 1 bad input or damaged image, 2 wrong usage.\n";

struct UsageError {
  std::string what;
};

struct Options {
  bool help = false;
  bool version = false;
  bool allowEmpty = false;
  std::optional<std::string> check;
  std::optional<std::uint8_t> chipMask;
  std::optional<std::string> output;
  std::optional<std::string> input;
};

std::uint8_t ParseChipMask(const std::string& text) {
  const auto mask = kup::update::ParseChipMask(text);
  if (!mask) throw UsageError{"--chip-mask takes a number from 0 to 255, not '" + text + "'"};
  return *mask;
}

// --help and --version pass `=value` to CLI11 as they always did; only --allow-empty refuses it.
constexpr const char* Flags[] = {"--allow-empty"};
constexpr const char* ValueOptions[] = {"--check", "--chip-mask", "--output"};

Options ParseOptions(int argc, char** argv) {
  Options options;
  const std::vector<std::string> args(argv + 1, argv + argc);
  CLI::App app("kup-mkimage", "kup-mkimage");
  app.allow_windows_style_options(false);  // "/x" is a path, on Windows too
  app.set_help_flag();                     // --help prints Usage, as it always did
  app.allow_extras();                      // reported below in our words
  // Callbacks run as each option is met, so the first bad argument is the one reported. -o and
  // --output are two options with one slot, so that a repeat is told by the name it was given.
  auto once = [&](const char* name, auto& slot, auto parse) {
    app.add_option_function<std::string>(name,
                                         [name, &slot, parse](const std::string& text) {
                                           if (slot) throw UsageError{std::string(name) + " is given twice"};
                                           slot = parse(text);
                                         })
        ->trigger_on_parse();
  };
  const auto asIs = [](const std::string& text) { return text; };
  app.add_flag_callback("-h,--help", [&options] { options.help = true; })->trigger_on_parse();
  app.add_flag_callback("--version", [&options] { options.version = true; })->trigger_on_parse();
  app.add_flag_callback("--allow-empty", [&options] { options.allowEmpty = true; })->trigger_on_parse();
  once("--check", options.check, asIs);
  once("--chip-mask", options.chipMask, ParseChipMask);
  once("-o", options.output, asIs);
  once("--output", options.output, asIs);
  app.add_option_function<std::string>("input", [&options](const std::string& text) { options.input = text; });

  try {
    std::string refusal;
    auto settled = kup::tools::SettleInlineValues(args, Flags, ValueOptions, refusal);
    if (!settled) throw UsageError{refusal};
    std::vector<std::string> reversed = std::move(*settled);
    std::reverse(reversed.begin(), reversed.end());  // CLI11 takes them from the back
    app.parse(reversed);
  } catch (const CLI::ArgumentMismatch&) {
    // Only the last argument can run out of values.
    throw UsageError{args.back() + " needs a value"};
  } catch (const CLI::ParseError& e) {
    throw UsageError{e.what()};
  }
  // Left over: options we do not know, and input files after the first.
  if (const auto unknown = app.remaining(); !unknown.empty()) {
    const std::string& first = unknown.front();
    if (first.size() > 1 && first[0] == '-') throw UsageError{"unknown option " + first};
    throw UsageError{"one input file only"};
  }
  if (options.help || options.version) return options;
  if (options.check) {
    if (options.chipMask || options.output || options.input || options.allowEmpty)
      throw UsageError{"--check takes the image and nothing else"};
    return options;
  }
  if (!options.input) throw UsageError{"no input file"};
  if (!options.output) throw UsageError{"no output file (-o IMAGE)"};
  if (!options.chipMask) throw UsageError{"no --chip-mask: say which flash chips to erase"};
  return options;
}

struct Failure {
  std::string what;
};

std::string ReadFile(const std::string& path) {
  using kup::image::FileFault;
  kup::image::FileRead read = kup::image::ReadImageFile(path);
  switch (read.fault) {
    case FileFault::None:
      break;
    case FileFault::NoStatus:
      throw Failure{"cannot read " + path + ": " + read.systemText};
    case FileFault::Directory:
    case FileFault::NotRegular:
      throw Failure{path + " is not a regular file"};
    case FileFault::TooLarge:
    case FileFault::Grew:
      throw Failure{path + " is too large (" + std::to_string(read.size) + " bytes)"};
    case FileFault::Unread:
      throw Failure{"cannot read " + path};
  }
  return {read.bytes.begin(), read.bytes.end()};
}

// The output is replaced whole, so it must be nothing else than an image: not the input
// (by any spelling or link), not a device, a folder or a link whose target would be lost.
void CheckOutput(const std::string& output, const std::string& input) {
  std::error_code error;
  const auto status = fs::symlink_status(output, error);
  if (status.type() == fs::file_type::not_found) return;
  if (error) throw Failure{"cannot write " + output + ": " + error.message()};
  if (fs::is_symlink(status)) throw Failure{"cannot write " + output + ": a symbolic link, not a regular file"};
  if (!fs::is_regular_file(status)) throw Failure{"cannot write " + output + ": not a regular file"};
  if (fs::equivalent(output, input, error)) throw Failure{"cannot write " + output + ": it is the input file"};
}

// Written beside the target and renamed over it, so a failed build leaves no partial image.
// The temporary name is taken only if nothing has it: O_EXCL follows no link someone left.
void WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const fs::path target(path);
  if (target.filename().empty()) throw Failure{"the output " + path + " names no file"};
  std::random_device random;
  fs::path temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
    temp = target.parent_path() / (target.filename().string() + ".tmp" + std::to_string(random() % 1000000));
    fd = open(temp.string().c_str(), O_WRONLY | O_CREAT | O_EXCL | BinaryFlag | CloseOnExecFlag, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw Failure{"cannot create " + path + ": " + kup::platform::ErrnoText(errno)};

  std::size_t done = 0;
  int writeError = 0;
  while (done < bytes.size() && writeError == 0) {
    const auto n = write(fd, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0) {
      writeError = EIO;
    } else if (errno != EINTR) {
      writeError = errno;
    }
  }
  if (close(fd) != 0 && writeError == 0) writeError = errno;
  if (writeError != 0) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    throw Failure{"cannot write " + path + ": " + kup::platform::ErrnoText(writeError)};
  }
  std::error_code error;
  fs::rename(temp, target, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    throw Failure{"cannot write " + path + ": " + error.message()};
  }
}

int Check(const std::string& path) {
  const std::string text = ReadFile(path);
  const std::vector<std::uint8_t> table(text.begin(), text.end());
  const auto report = kup::image::CheckImage(table);
  std::cout << FormatReport(report);
  return report.Sound() ? ExitOk : ExitFailed;
}

int Build(const Options& options) {
  const std::string text = ReadFile(*options.input);
  CheckOutput(*options.output, *options.input);
  kup::image::IntelHexReader hex;
  if (!hex.Read(text)) throw Failure{*options.input + ": " + hex.Error()};

  const std::uint8_t mask = *options.chipMask;
  for (const std::string& warning : kup::image::ChipMaskWarnings(hex, mask))
    std::cerr << "kup-mkimage: warning: " << warning << "\n";

  const auto image = kup::image::BuildImage(hex, mask);
  // The image is checked as the updater will read it before it replaces anything.
  const auto report = kup::image::CheckImage(image);
  if (!report.Sound()) throw Failure{"the built image is unsound: " + report.fault};
  if (report.recordCount == 0 && !options.allowEmpty)
    throw Failure{*options.input +
                  " holds no data: the image would erase chips and program nothing"
                  " (--allow-empty builds it all the same)"};
  WriteFileAtomically(*options.output, image);
  std::cout << *options.output << ": " << report.recordCount << " block records, " << report.size << " bytes\n";
  if (const auto& start = hex.Start())
    std::cout << *options.input << ": start address " << kup::image::StartAddressText(*start) << " ignored\n";
  return ExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (!kup::platform::EnsureStandardDescriptors()) return ExitFailed;
  try {
    const Options options = ParseOptions(argc, argv);
    if (options.help) {
      std::cout << Usage;
      return ExitOk;
    }
    if (options.version) {
      std::cout << "kup-mkimage " << KUP_VERSION << "\n";
      return ExitOk;
    }
    return options.check ? Check(*options.check) : Build(options);
  } catch (const UsageError& e) {
    std::cerr << "kup-mkimage: " << e.what << "\n(kup-mkimage --help shows the usage)\n";
    return ExitUsage;
  } catch (const Failure& e) {
    std::cerr << "kup-mkimage: " << e.what << "\n";
    return ExitFailed;
  } catch (const std::exception& e) {
    std::cerr << "kup-mkimage: " << e.what() << "\n";
    return ExitFailed;
  }
}
