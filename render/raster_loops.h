// Which build of the raster row loops Blit and MaskedSprite run. The widest one the processor
// supports is taken at start; tests and benchmarks may pick another to compare the two.
#pragma once

namespace hv {

enum class RasterLoops {
    Baseline,  // the build's own instruction set (SSE2 on every x86 target)
    Avx2,      // 256-bit loops, x86-64 processors that have AVX2 only
};

bool RasterLoopsAvailable(RasterLoops loops);
RasterLoops ActiveRasterLoops();
// Unavailable loops are refused (returns false, nothing changes). Not for use while another
// thread draws.
bool UseRasterLoops(RasterLoops loops);

}  // namespace hv
