// One step of the dissolve transition: the old picture gives way to the new one through sixteen
// 8 x 8 dither masks.
#include "dial/dial.h"

namespace hv {

void DrawDissolveStep(Surface& dial, Surface& outgoing, const Surface& incoming, Surface& cell,
                      const Surface& masks, int n) {
    // Steps from 16 on lie beyond the strip: their mask is all black.
    const bool inStrip = n < 16 && 8 * n + 8 <= masks.width() && masks.height() >= 8;
    if (inStrip) Blit(cell, 0, 0, 8, 8, masks, 8 * n, 0, RasterOp::Copy);
    else cell.fill(0x000000);
    const Pattern mask = MakePattern(cell);
    Blit(outgoing, 0, 0, kDialSize, kDialSize, outgoing, 0, 0, RasterOp::MergeCopy, &mask);

    if (inStrip) Blit(cell, 0, 0, 8, 8, masks, 8 * n, 0, RasterOp::NotCopy);
    else cell.fill(0xFFFFFF);
    const Pattern inverse = MakePattern(cell);
    Blit(dial, 0, 0, kDialSize, kDialSize, incoming, 0, 0, RasterOp::MergeCopy, &inverse);
    Blit(dial, 0, 0, kDialSize, kDialSize, outgoing, 0, 0, RasterOp::Paint);
}

}  // namespace hv
