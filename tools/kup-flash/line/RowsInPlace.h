#pragma once
// Rows of text on a terminal's last lines, redrawn in place with cursor moves: how the gang
// and the station show their ports. Each row is fitted to the terminal's width (one that
// wrapped would throw every later cursor move off, and leave a copy behind at each redraw),
// and the rows are drawn at all only where the terminal's height has room for them and the
// line below them (a cursor move up stops at the screen's top). Not thread-safe: the display
// that owns it holds its lock.
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/Terminal.h"

namespace kup::flash {

class RowsInPlace {
 public:
  // rows: how many; terminal: its size, where it tells (a width of 79 is assumed where not).
  RowsInPlace(std::FILE* out, std::size_t rows, std::optional<platform::TerminalSize> terminal);

  // Whether the rows and the line below them fit the terminal's height.
  bool Fit() const { return fit_; }
  // The columns a row may take: the last one is left alone, as a terminal that wraps there
  // would put the cursor a line lower than the moves count on.
  std::size_t Width() const { return width_; }
  bool Drawn() const { return drawn_; }

  // Every row, over those drawn before; the cursor ends on the line below them.
  void Draw(const std::vector<std::string>& rows);
  // Row index alone, in place, among rows drawn before.
  void Redraw(std::size_t index, const std::string& row);
  // The rows drawn are erased, the cursor where the first was: what comes next takes their
  // place, and they are drawn again below it.
  void Erase();

 private:
  std::string Fitted(const std::string& row) const;

  std::FILE* out_;
  std::size_t rows_;
  std::size_t width_;
  bool fit_;
  bool drawn_ = false;
};

}  // namespace kup::flash
