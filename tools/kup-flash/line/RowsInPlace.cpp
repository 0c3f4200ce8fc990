#include "RowsInPlace.h"

#include <algorithm>

#include "TextWidth.h"

namespace kup::flash {

namespace {

// Where the terminal does not tell its size: the line of a terminal of 80 columns.
constexpr std::size_t UnknownWidth = 79;

}  // namespace

RowsInPlace::RowsInPlace(std::FILE* out, std::size_t rows, std::optional<platform::TerminalSize> terminal)
    : out_(out),
      rows_(rows),
      width_(terminal ? static_cast<std::size_t>(std::max(terminal->columns - 1, 0)) : UnknownWidth),
      fit_(!terminal || static_cast<long long>(rows) <= static_cast<long long>(terminal->rows) - 1) {}

std::string RowsInPlace::Fitted(const std::string& row) const { return FitToWidth(row, width_); }

void RowsInPlace::Draw(const std::vector<std::string>& rows) {
  if (drawn_) std::fprintf(out_, "\x1b[%zuA", rows_);
  for (const std::string& row : rows) std::fprintf(out_, "\r\x1b[K%s\n", Fitted(row).c_str());
  drawn_ = true;
}

void RowsInPlace::Redraw(std::size_t index, const std::string& row) {
  // Up to the row's line, redraw it, and back to the line below the rows.
  const std::size_t up = rows_ - index;
  std::fprintf(out_, "\x1b[%zuA\r\x1b[K%s\x1b[%zuB\r", up, Fitted(row).c_str(), up);
}

void RowsInPlace::Erase() {
  if (drawn_) std::fprintf(out_, "\x1b[%zuA\r\x1b[J", rows_);
  drawn_ = false;
}

}  // namespace kup::flash
