// The 9 x 9 glyphs of the console's caption buttons ('#' set): the graph
// windows' close, info and select buttons and the docking bars' close,
// print-preview and copy buttons. Qt-free.
#pragma once

namespace console {

enum class CaptionGlyph : int { Cross = 0, Bubble = 1, Handles = 2, PrintPreview = 3, Copy = 4 };

inline const char *const *CaptionGlyphRows(CaptionGlyph glyph) {
  static constexpr const char *kGlyphs[5][9] = {
      {"#.......#", ".#.....#.", "..#...#..", "...#.#...", "....#....", "...#.#...", "..#...#..", ".#.....#.", "#.......#"},
      {".#######.", "#.......#", "#.#.#.#.#", "#.......#", ".#######.", "...#.....", "..#......", ".#.......", "........."},
      {"##..#..##", "##.....##", ".........", ".........", "#.......#", ".........", ".........", "##.....##",
       "##..#..##"},
      // A page under a magnifying glass.
      {"#####....", "#...#....", "#.####...", "#.#..#...", "#.#..#...", "###.###..", "..#####..", ".....###.", "......###"},
      // Two pages, one over the other.
      {"#####....", "#...#....", "#.######.", "#.#....#.", "###....#.", "..#....#.", "..#....#.", "..######.", "........."},
  };
  return kGlyphs[static_cast<int>(glyph)];
}

}  // namespace console
