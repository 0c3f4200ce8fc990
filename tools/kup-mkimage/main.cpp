// kup-mkimage: builds the updater's firmware image from an Intel HEX file, or checks an image.
#include <CLI/CLI.hpp>

#include <algorithm>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "ProjectVersion.h"
#include "platform/ReplaceFile.h"
#include "platform/StandardStreams.h"
#include "tools/common/HelpLines.h"
#include "tools/common/InlineValues.h"
#include "update/ChipMaskText.h"
#include "update/image/ImageBuilder.h"
#include "update/image/ImageCheck.h"
#include "update/image/ImageFile.h"
#include "update/image/IntelHexReader.h"

namespace fs = std::filesystem;

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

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

// A value given twice is refused by the name it was given the second time.
template <typename T>
void Once(std::optional<T>& slot, const std::string& name, T value) {
  if (slot) throw UsageError{name + " is given twice"};
  slot = std::move(value);
}

// Every option once: its names, its line in the help and where its value lands. A new option
// is a new row.
struct OptionRow {
  const char* name;
  // A second spelling; a value's is an option of its own with the same slot, so that a repeat
  // is told by the name it was given.
  const char* alias;
  const char* value;  // what the help calls its value; nullptr for a flag
  const char* help;
  bool Options::*flag;
  // Stores a value given by name; nullptr for a flag.
  void (*store)(Options& options, const std::string& name, const std::string& text);
  // "--flag=value" is refused with "--flag takes no value" (--help and --version pass it to
  // CLI11 as they always did).
  bool refusesInlineValue;
};

constexpr OptionRow Rows[] = {
    {"--chip-mask", nullptr, "MASK",
     "chips to erase before programming: bit n selects chip n (1 to 7);\n"
     "decimal or 0x-hex, 0 to 255",
     nullptr,
     [](Options& o, const std::string& name, const std::string& text) {
       const auto mask = kup::update::ParseChipMask(text);
       if (!mask) throw UsageError{"--chip-mask takes a number from 0 to 255, not '" + text + "'"};
       Once(o.chipMask, name, *mask);
     },
     false},
    {"--output", "-o", "IMAGE",
     "the image file to write: a new file or a regular one, never the\n"
     "input; replaced only when the build succeeds",
     nullptr, [](Options& o, const std::string& name, const std::string& text) { Once(o.output, name, text); }, false},
    {"--allow-empty", nullptr, nullptr,
     "build an image without block records when the input holds no data\n"
     "(refused otherwise: it would erase chips and program nothing)",
     &Options::allowEmpty, nullptr, true},
    {"--check", nullptr, "IMAGE", "walk and verify an image, print its summary; exit 1 if it is damaged", nullptr,
     [](Options& o, const std::string& name, const std::string& text) { Once(o.check, name, text); }, false},
    {"--help", "-h", nullptr, "this text", &Options::help, nullptr, false},
    {"--version", nullptr, nullptr, "the program's name and version", &Options::version, nullptr, false},
};

// Where an option's help begins.
constexpr std::size_t HelpColumn = 20;

std::string UsageText() {
  std::string text =
      "Usage: kup-mkimage --chip-mask MASK -o IMAGE INPUT.hex\n"
      "  or:  kup-mkimage --check IMAGE\n"
      "  or:  kup-mkimage --help | --version\n"
      "\n"
      "Builds the updater's firmware image from an Intel HEX file (record types 00 to 05):\n"
      "every 64-byte block that holds data becomes a block record, unwritten bytes are 0xFF.\n"
      "The data must lie within the loader's 7 flash chips of 64 KiB (0x00000 to 0x6FFFF).\n"
      "\n";
  for (const OptionRow& row : Rows) {
    std::string usage = row.alias ? std::string(row.alias) + ", " + row.name : std::string(row.name);
    if (row.value) usage += std::string(" ") + row.value;
    text += kup::tools::HelpLines(usage, row.help, 2, HelpColumn);
  }
  text += "\nExit status: 0 done, 1 bad input or damaged image, 2 wrong usage.\n";
  return text;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  const std::vector<std::string> args(argv + 1, argv + argc);
  CLI::App app("kup-mkimage", "kup-mkimage");
  app.allow_windows_style_options(false);  // "/x" is a path, on Windows too
  app.set_help_flag();                     // --help prints the usage, as it always did
  app.allow_extras();                      // reported below in our words
  std::vector<const char*> flags;
  std::vector<const char*> valueOptions;
  // Callbacks run as each option is met, so the first bad argument is the one reported.
  for (const OptionRow& row : Rows) {
    if (row.flag) {
      const std::string names = row.alias ? std::string(row.alias) + "," + row.name : std::string(row.name);
      app.add_flag_callback(names, [&options, &row] { options.*row.flag = true; })->trigger_on_parse();
      if (row.refusesInlineValue) flags.push_back(row.name);
      continue;
    }
    valueOptions.push_back(row.name);
    for (const char* name : {row.alias, row.name}) {
      if (!name) continue;
      app.add_option_function<std::string>(
             name, [&options, &row, name](const std::string& text) { row.store(options, name, text); })
          ->trigger_on_parse();
    }
  }
  app.add_option_function<std::string>("input", [&options](const std::string& text) { options.input = text; });

  try {
    std::string refusal;
    auto settled = kup::tools::SettleInlineValues(args, flags, valueOptions, refusal);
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

// Written beside the target and renamed over it, durably: a failed build leaves no partial
// image, and a crash the old image or the new one.
void WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  if (fs::path(path).filename().empty()) throw Failure{"the output " + path + " names no file"};
  const std::string text(bytes.begin(), bytes.end());
  const kup::platform::ReplaceResult replaced = kup::platform::ReplaceFileDurably(path, text);
  if (replaced.step == kup::platform::ReplaceResult::Step::Create) {
    throw Failure{"cannot create " + path + ": " + replaced.error};
  }
  if (!replaced) throw Failure{"cannot write " + path + ": " + replaced.error};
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
      std::cout << UsageText();
      return ExitOk;
    }
    if (options.version) {
      std::cout << "kup-mkimage " << KUP_PROJECT_VERSION << "\n";
      return ExitOk;
    }
    return options.check ? Check(*options.check) : Build(options);
  } catch (const UsageError& e) {
    std::cerr << "kup-mkimage: " << e.what << "\nTry 'kup-mkimage --help'.\n";
    return ExitUsage;
  } catch (const Failure& e) {
    std::cerr << "kup-mkimage: " << e.what << "\n";
    return ExitFailed;
  } catch (const std::exception& e) {
    std::cerr << "kup-mkimage: " << e.what() << "\n";
    return ExitFailed;
  } catch (...) {
    std::cerr << "kup-mkimage: an unknown exception\n";
    return ExitFailed;
  }
}
