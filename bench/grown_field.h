#pragma once
// The grown fields of the growth benchmarks are kept between their runs; a
// benchmark that makes a game of its own lets the kept one go first (two
// games at once would share the game's singletons).
namespace bench {
void ReleaseGrownField();
}
