// kup-mkimage: builds the updater's firmware image from an Intel HEX file, or checks an image.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "platform/System.h"
#include "tools/kup-mkimage/ImageBuilder.h"
#include "tools/kup-mkimage/ImageCheck.h"
#include "tools/kup-mkimage/IntelHexReader.h"

namespace fs = std::filesystem;

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

// A HEX file of all 7 chips is about 1.3 MB, an image under 0.5 MB; far larger is no input of ours.
constexpr std::uintmax_t MaxInputSize = 64u << 20;

constexpr const char* Usage =
    "Usage: kup-mkimage --chip-mask MASK -o IMAGE INPUT.hex\n"
    "       kup-mkimage --check IMAGE\n"
    "       kup-mkimage --help\n"
    "\n"
    "Builds the updater's firmware image from an Intel HEX file (record types 00, 01, 02, 04):\n"
    "every 64-byte block that holds data becomes a block record, unwritten bytes are 0xFF.\n"
    "The data must lie within the loader's 7 flash chips of 64 KiB (0x00000 to 0x6FFFF).\n"
    "\n"
    "  --chip-mask MASK  chips to erase before programming: bit n selects chip n (1 to 7);\n"
    "                    decimal or 0x-hex, 0 to 255\n"
    "  -o, --output IMAGE  the image file to write (replaced only when the build succeeds)\n"
    "  --check IMAGE     walk and verify an image, print its summary; exit 1 if it is damaged\n"
    "  -h, --help        this text\n"
    "\n"
    "Exit status: 0 done, 1 bad input or damaged image, 2 wrong usage.\n";

struct UsageError {
  std::string what;
};

struct Options {
  bool help = false;
  std::optional<std::string> check;
  std::optional<std::uint8_t> chipMask;
  std::optional<std::string> output;
  std::optional<std::string> input;
};

std::uint8_t ParseChipMask(const std::string& text) {
  std::size_t used = 0;
  unsigned long value = 0;
  try {
    value = std::stoul(text, &used, 0);
  } catch (const std::exception&) {
    used = 0;
  }
  if (text.empty() || used != text.size() || text[0] == '-' || text[0] == '+' || value > 0xFF)
    throw UsageError{"--chip-mask takes a number from 0 to 255, not '" + text + "'"};
  return static_cast<std::uint8_t>(value);
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::optional<std::string> inlineValue;
    if (arg.rfind("--", 0) == 0) {
      if (const auto eq = arg.find('='); eq != std::string::npos) {
        inlineValue = arg.substr(eq + 1);
        arg.resize(eq);
      }
    }
    auto value = [&]() -> std::string {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= argc) throw UsageError{arg + " needs a value"};
      return argv[++i];
    };
    auto once = [&](auto& slot, auto v) {
      if (slot) throw UsageError{arg + " is given twice"};
      slot = v;
    };
    if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "--check") {
      once(options.check, value());
    } else if (arg == "--chip-mask") {
      once(options.chipMask, ParseChipMask(value()));
    } else if (arg == "-o" || arg == "--output") {
      once(options.output, value());
    } else if (arg.size() > 1 && arg[0] == '-') {
      throw UsageError{"unknown option " + arg};
    } else {
      if (options.input) throw UsageError{"one input file only"};
      options.input = arg;
    }
  }
  if (options.help) return options;
  if (options.check) {
    if (options.chipMask || options.output || options.input)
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
  std::error_code error;
  const auto status = fs::status(path, error);
  if (error) throw Failure{"cannot read " + path + ": " + error.message()};
  if (!fs::is_regular_file(status)) throw Failure{path + " is not a regular file"};
  const auto size = fs::file_size(path, error);
  if (error) throw Failure{"cannot read " + path + ": " + error.message()};
  if (size > MaxInputSize) throw Failure{path + " is too large (" + std::to_string(size) + " bytes)"};
  std::ifstream in(path, std::ios::binary);
  std::string text(static_cast<std::size_t>(size), '\0');
  if (!in || !in.read(text.data(), static_cast<std::streamsize>(text.size())))
    throw Failure{"cannot read " + path};
  return text;
}

// Written beside the target and renamed over it, so a failed build leaves no partial image.
void WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const fs::path target(path);
  if (target.filename().empty()) throw Failure{"the output " + path + " names no file"};
  std::random_device random;
  const fs::path temp =
      target.parent_path() /
      (target.filename().string() + ".tmp" + std::to_string(random() % 1000000));
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) throw Failure{"cannot create " + temp.string()};
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      throw Failure{"cannot write " + temp.string()};
    }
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
  const auto report = kup::mkimage::CheckImage(table);
  std::cout << FormatReport(report);
  return report.Sound() ? ExitOk : ExitFailed;
}

int Build(const Options& options) {
  const std::string text = ReadFile(*options.input);
  kup::mkimage::IntelHexReader hex;
  if (!hex.Read(text)) throw Failure{*options.input + ": " + hex.Error()};

  const std::uint8_t mask = *options.chipMask;
  if (mask & 0x01) std::cerr << "kup-mkimage: warning: bit 0 of the chip mask selects no chip\n";
  const std::uint8_t unerased = kup::mkimage::ChipsWithData(hex) & ~mask;
  for (int n = 1; n <= 7; ++n)
    if (unerased & (1u << n))
      std::cerr << "kup-mkimage: warning: chip " << n
                << " holds data but the chip mask does not erase it\n";

  const auto image = kup::mkimage::BuildImage(hex, mask);
  // The image is checked as the updater will read it before it replaces anything.
  const auto report = kup::mkimage::CheckImage(image);
  if (!report.Sound()) throw Failure{"the built image is unsound: " + report.fault};
  WriteFileAtomically(*options.output, image);
  std::cout << *options.output << ": " << report.recordCount << " block records, "
            << report.size << " bytes\n";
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
