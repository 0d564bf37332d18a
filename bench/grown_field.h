#pragma once
// The grown fields of the growth benchmarks are kept between their runs; a
// benchmark that makes a game of its own lets the kept one go first, so its
// figures do not carry the kept field's memory.
namespace bench {
void ReleaseGrownField();
}
